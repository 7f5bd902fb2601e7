// Attachments in a conversation without widgets: the size rule, received
// file names, and the notices of real transfers against the fake server
// handled with a scripted view host and recording tiles.
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "app/chat/media/AttachmentNotices.h"
#include "controls/include/IAttachmentObject.h"
#include "platform/Path.h"
#include "platform/QueueDispatcher.h"
#include "tests/fakes/transfer/FakeTransferServer.h"
#include "tests/support/TestSupport.h"

using testsupport::TempDir;

namespace {

// A tile that writes the calls made on it into a log. It starts with one reference, which the
// tests hand over to the library through AddAttachment, and deletes itself when the count reaches
// zero. The log belongs to the test, so it can still be read after the tile is gone.
class RecordingTile : public IAttachmentObject {
 public:
  explicit RecordingTile(std::vector<std::string>* log) : log_(log) {}
  HRESULT QueryInterface(const IID&, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The new count is kept in a local because refs_ no longer exists once the object has deleted
    // itself.
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT get_filename(std::u16string* v) override {
    *v = name_;
    return S_OK;
  }
  HRESULT put_filename(const std::u16string& p) override {
    name_ = p;
    return Log("name");
  }
  HRESULT repaint() override { return S_OK; }
  HRESULT get_filelength(int32_t* v) override {
    *v = 0;
    return S_OK;
  }
  HRESULT put_filelength(int32_t) override { return S_OK; }
  HRESULT start_transmit() override { return Log("start"); }
  HRESULT end_transmit() override { return Log("end"); }
  // A reset to zero gets its own entry, so a test can tell a cleared bar from a moving one;
  // nonzero lengths share one text and can fold together.
  HRESULT set_transmit_length(int32_t n) override { return Log(n ? "progress" : "progress 0"); }
  HRESULT is_transmiting(int32_t* v) override {
    *v = 0;
    return S_OK;
  }
  HRESULT get_transmit_complete(int32_t* v) override {
    *v = 0;
    return S_OK;
  }
  HRESULT put_transmit_complete(int32_t c) override { return Log(c ? "complete" : "incomplete"); }

 private:
  HRESULT Log(const std::string& what) {
    // Only neighbours fold: start, progress, progress, end is kept as start, progress, end. The
    // number of progress calls depends on how the transfer is cut up, so tests compare the order
    // and not the count.
    if (log_->empty() || log_->back() != what) log_->push_back(what);  // progress repeats fold
    return S_OK;
  }
  std::vector<std::string>* log_;
  std::u16string name_;
  ULONG refs_ = 1;
};

// Stands in for the view with an in-memory store keyed by record ID. The handler reads and changes
// records through it, and the test then looks at store, noticesFor and refreshed.
class ScriptedHost : public media::AttachmentHost {
 public:
  std::map<int, ViewMessageRecord> store;
  std::vector<int> noticesFor;
  std::vector<int> refreshed;
  std::vector<int> FindBySessionMessage(uint32_t s, uint16_t m) override {
    // One pair can match several records, and the map yields their IDs in ascending order.
    // SessionID is stored signed, so it is cast back before comparing: 0xABCDEF01 is negative in
    // the record but equal again as uint32_t.
    std::vector<int> ids;
    for (auto& [id, r] : store)
      if (uint32_t(r.SessionID) == s && r.MessageID == m) ids.push_back(id);
    return ids;
  }
  bool GetMediaRecord(int id, ViewMessageRecord& r) override {
    auto it = store.find(id);
    if (it == store.end()) return false;
    r = it->second;
    return true;
  }
  // The setters index the map directly, so a write to an unknown ID creates a blank record instead
  // of failing.
  void SetFileName(int id, const std::string& n) override { store[id].FileName = n; }
  void SetMatter(int id, const std::string& t) override { store[id].Matter = t; }
  void SetFlag(int id, int f) override { store[id].Flag = f; }
  void SetDataSize(int id, uint32_t n) override { store[id].DataSize = int32_t(n); }
  // Ignores the record and the path it is given and answers with placeAt, so a test must set
  // placeAt before the download ends.
  std::string PlaceReceivedFile(int, const std::string&) override { return placeAt; }
  std::string placeAt;  // where the view says a completed download lies
  void SendAttachmentNotice(const ViewMessageRecord& r) override { noticesFor.push_back(r.ID); }
  void RefreshEverywhere(const ViewMessageRecord& r) override { refreshed.push_back(r.ID); }
};

// The view's window: hands each notice to the handler while it is delivered.
struct View : MessageReceiver {
  // The window is registered with the address of loop, so loop has to stay declared before hwnd.
  // The library and host are only referenced and must outlive the view.
  View(CAttachmentManage& lib, ScriptedHost& host) : lib(lib), host(host), hwnd(RegisterWindow(this, &loop)) {}
  ~View() override { UnregisterWindow(hwnd); }
  LRESULT OnWindowMessage(UINT msg, WPARAM w, LPARAM l) override {
    if (msg != WM_ATTACHMENT_NOTIFY) return 0;
    // Recorded before the handler runs, so codes holds the notice even if the handler changes
    // nothing.
    codes.push_back(int(w));
    media::OnAttachmentNotify(lib, host, unsigned(w), reinterpret_cast<const AttachmentNotifyRecord*>(l));
    return 0;
  }
  bool PumpUntilEnd() {
    // 4 is the last notice of a completed transfer and 5 that of a failed one. Only the last code
    // counts, so codes left from an earlier transfer would end the wait at once.
    return loop.PumpUntil([&] { return !codes.empty() && (codes.back() == 4 || codes.back() == 5); }, 10000);
  }
  CAttachmentManage& lib;
  ScriptedHost& host;
  QueueDispatcher loop;
  HWND hwnd;
  std::vector<int> codes;
};

// Builds a media attachment record with only its identity and flag filled in; FileName, Matter and
// DataSize keep their defaults, which lets tests check that a failure left them alone.
ViewMessageRecord Record(int id, uint32_t s, uint16_t m, int flag) {
  ViewMessageRecord r;
  r.ID = id;
  r.SessionID = int32_t(s);
  r.MessageID = m;
  r.Flag = flag;
  r.Type = kRecordTypeMedia;
  r.SubType = kMediaAttachment;
  return r;
}

constexpr const char* kKey = "0123456789abcdef";

TEST(AttachmentFiles, SizeBoundaryUnreadableFilesAndReceivedNames) {
  TempDir dir;
  const std::string exact = dir.File("exact"), over = dir.File("over");
  // 6291456 is 6 * 1024 * 1024. The limit itself is accepted and one byte more is refused, so the
  // comparison must stay inclusive.
  ASSERT_TRUE(testsupport::WriteFile(exact, std::string(6291456, 'a')));
  ASSERT_TRUE(testsupport::WriteFile(over, std::string(6291457, 'a')));
  int64_t length = 0;
  EXPECT_EQ(media::CheckAttachmentFile(exact, &length), media::FileCheck::Ok);
  EXPECT_EQ(length, 6291456);
  EXPECT_EQ(media::CheckAttachmentFile(over, &length), media::FileCheck::TooLarge);
  EXPECT_EQ(media::CheckAttachmentFile(dir.File("missing"), &length), media::FileCheck::Unreadable);
  // The path of an existing directory counts as unreadable, just like a missing file.
  EXPECT_EQ(media::CheckAttachmentFile(dir.path(), &length), media::FileCheck::Unreadable);

  // Session and message are written in lower-case hex without padding, joined by an underscore:
  // 0x1F becomes 1f, and in the next check 10 and 11 become a and b.
  EXPECT_EQ(media::DefaultSaveName(0xABCDEF01u, 0x1F), "abcdef01_1f");
  EXPECT_EQ(media::ReceivePath("/r", 10, 11), "/r/a_b");
  // Only the last component of a received name is used, so a name with parent steps still lands
  // inside the receive directory.
  EXPECT_EQ(media::UniqueReceivedPath(dir.path(), "../../x.txt"), dir.File("x.txt"));
  testsupport::WriteFile(dir.File("x.txt"), "1");
  testsupport::WriteFile(dir.File("x(1).txt"), "1");
  // x.txt and x(1).txt are taken, so the first free number is 2, placed before the extension; the
  // sub/ part is dropped.
  EXPECT_EQ(media::UniqueReceivedPath(dir.path(), "sub/x.txt"), dir.File("x(2).txt"));
  // A name that is only a parent step leaves nothing usable, so the fixed name "file" takes its
  // place.
  EXPECT_EQ(media::UniqueReceivedPath(dir.path(), ".."), dir.File("file"));

  // The save chooser's filter follows the proposed name.
  const struct {
    const char* name;
    // The extension is what follows the last dot, so archive.tar.gz gives gz. No dot, only a
    // leading dot or a trailing dot leaves just the entry for all files. So does an extension
    // containing a bar, since the bar separates the filter's fields and would split it wrongly.
    const char* filter;
  } filters[] = {
      {"旅行清单.txt", "(*.txt)|*.txt|All Files (*.*)|*.*||"},
      {"archive.tar.gz", "(*.gz)|*.gz|All Files (*.*)|*.*||"},
      {"abcdef01_1f", "All Files (*.*)|*.*||"},
      {".profile", "All Files (*.*)|*.*||"},
      {"name.", "All Files (*.*)|*.*||"},
      {"odd.a|b", "All Files (*.*)|*.*||"},
  };
  for (const auto& f : filters) EXPECT_EQ(media::SaveFilterFor(f.name), f.filter) << f.name;
}

TEST(AttachmentNotices, UploadAnnouncesEachOwnRecordOnceAndDownloadsComplete) {
  fakes::FakeTransferServer server;
  TempDir dir;
  const std::string bytes(300000, 'z');
  const std::string source = dir.File("a.bin");
  ASSERT_TRUE(testsupport::WriteFile(source, bytes));
  CAttachmentManage lib;
  ScriptedHost host;
  View view(lib, host);
  std::vector<std::string> tileLog;
  host.store[1] = Record(1, 21, 1, kRecordFlagOwn);
  host.store[2] = Record(2, 21, 1, kRecordFlagOwn);  // the same pair stored twice
  host.store[1].FileName = host.store[2].FileName = source;
  // The order matters: the tile and window are registered first, then the pair is bound to a
  // record ID, and only then does the transfer start, so that its first notice already finds both.
  ASSERT_EQ(lib.AddAttachment(21, 1, new RecordingTile(&tileLog), view.hwnd, 0), 1);
  media::BindTransfer(21, 1, 1);  // the upload of record 1
  ASSERT_EQ(lib.Upload("127.0.0.1", server.port(), 21, 1, source.c_str(), kKey), 1);
  ASSERT_TRUE(view.PumpUntilEnd());
  EXPECT_EQ(view.codes.back(), 4);
  // Only the record the upload was started for is announced: the pair
  // alone names no record.
  EXPECT_EQ(host.noticesFor, (std::vector<int>{1}));
  // The sent file's path stays with the own records; the name the
  // library reports goes on the tile.
  EXPECT_EQ(host.store[1].FileName, source);
  EXPECT_EQ(host.store[2].FileName, source);
  // A tile's log opens with start and, for a success, closes with end and then complete; progress
  // entries may lie between, so only the two ends are compared.
  EXPECT_EQ(tileLog.front(), "start");
  EXPECT_EQ(std::vector<std::string>(tileLog.end() - 2, tileLog.end()),
            (std::vector<std::string>{"end", "complete"}));

  // The download of a received record: read, with the moved length.
  host.store[3] = Record(3, 21, 1, kRecordFlagNew);
  host.store[3].SessionID = 21;
  // Changes the pair given to Record above to (21, 2), which Put, AddAttachment, BindTransfer and
  // Download below must all use as well.
  host.store[3].MessageID = 2;
  server.Put("content", 21, 2, kKey, "b.bin", bytes);
  std::vector<std::string> tile2;
  ASSERT_EQ(lib.AddAttachment(21, 2, new RecordingTile(&tile2), view.hwnd, 0), 1);
  media::BindTransfer(21, 2, 3);
  // The upload's final 4 is still in codes and would satisfy PumpUntilEnd before the download had
  // begun.
  view.codes.clear();
  host.placeAt = dir.File("b.bin");
  ASSERT_EQ(lib.Download("127.0.0.1", server.port(), 21, 2, dir.File("in").c_str(), kKey), 1);
  ASSERT_TRUE(view.PumpUntilEnd());
  EXPECT_EQ(host.store[3].Flag, kRecordFlagShown);
  EXPECT_EQ(host.store[3].DataSize, int32_t(bytes.size()));
  // The record takes the path the host answered with, not the path passed to Download.
  EXPECT_EQ(host.store[3].FileName, dir.File("b.bin"));
  // noticesFor is not cleared after the upload, so a count of one means the download added
  // nothing.
  EXPECT_EQ(host.noticesFor.size(), 1u);  // no notice for a download

  // A failure marks the record of the transfer, not another of its pair.
  host.store[4] = Record(4, 21, 3, kRecordFlagNew);
  host.store[7] = Record(7, 21, 3, kRecordFlagNew);
  ASSERT_EQ(lib.AddAttachment(21, 3, new RecordingTile(&tile2), view.hwnd, 0), 1);
  media::BindTransfer(21, 3, 4);
  view.codes.clear();
  // Nothing was put on the server for (21, 3), which is what makes this download fail.
  ASSERT_EQ(lib.Download("127.0.0.1", server.port(), 21, 3, dir.File("none").c_str(), kKey), 1);
  ASSERT_TRUE(view.PumpUntilEnd());
  EXPECT_EQ(view.codes.back(), 5);
  EXPECT_EQ(host.store[4].Matter, "附件传输失败");
  // Records 4 and 7 share the pair, so a lookup by pair would return both; only the binding to 4
  // keeps 7 unmarked.
  EXPECT_EQ(host.store[7].Matter, "");

  // Cut off after its name came: the record names no file, so it is not
  // shown as received.
  host.store[5] = Record(5, 21, 4, kRecordFlagNew);
  server.Put("content", 21, 4, kKey, "c.bin", bytes);
  server.SetFault("content", 21, 4, fakes::TransferFault::Cut);
  ASSERT_EQ(lib.AddAttachment(21, 4, new RecordingTile(&tile2), view.hwnd, 0), 1);
  media::BindTransfer(21, 4, 5);
  view.codes.clear();
  ASSERT_EQ(lib.Download("127.0.0.1", server.port(), 21, 4, dir.File("cut").c_str(), kKey), 1);
  ASSERT_TRUE(view.PumpUntilEnd());
  // 3 is the file name notice. Finding it second shows that the cut came after the name had
  // arrived and not before.
  EXPECT_EQ(view.codes[1], 3);
  EXPECT_EQ(view.codes.back(), 5);
  // placeAt still holds the path from record 3's download, so an empty name here shows that a
  // failed transfer does not store the host's answer.
  EXPECT_EQ(host.store[5].FileName, "");
  EXPECT_EQ(host.store[5].Matter, "附件传输失败");

  // More than the limit: stopped, and told so.
  host.store[6] = Record(6, 21, 5, kRecordFlagNew);
  // One byte over the limit is the smallest file that must be stopped.
  server.Put("content", 21, 5, kKey, "d.bin", std::string(CAttachmentManage::kMaxDownloadBytes + 1, 'd'));
  ASSERT_EQ(lib.AddAttachment(21, 5, new RecordingTile(&tile2), view.hwnd, 0), 1);
  media::BindTransfer(21, 5, 6);
  view.codes.clear();
  ASSERT_EQ(lib.Download("127.0.0.1", server.port(), 21, 5, dir.File("big").c_str(), kKey), 1);
  ASSERT_TRUE(view.PumpUntilEnd());
  EXPECT_EQ(view.codes.back(), 5);
  // The text differs from the general failure text used above, although both cases end with the
  // same code 5.
  EXPECT_EQ(host.store[6].Matter, media::kTooLargeText);
  EXPECT_EQ(host.store[6].FileName, "");
  // A null pair does nothing.
  media::OnAttachmentNotify(lib, host, 5, nullptr);
}

TEST(AttachmentNotices, ClosingDuringTransfersCancelsThem) {
  fakes::FakeTransferServer server;
  TempDir dir;
  server.Put("content", 31, 1, kKey, "s", std::string(5000, 's'));
  // The stalled server keeps the download unfinished, so it cannot complete between the checks
  // below.
  server.SetFault("content", 31, 1, fakes::TransferFault::Stall);
  CAttachmentManage lib;
  ScriptedHost host;
  View view(lib, host);
  std::vector<std::string> tileLog;
  host.store[9] = Record(9, 31, 1, kRecordFlagNew);
  ASSERT_EQ(lib.AddAttachment(31, 1, new RecordingTile(&tileLog), view.hwnd, 0), 1);
  media::BindTransfer(31, 1, 9);
  // A registered and bound tile does not count as loading; only the call to Download makes it so.
  EXPECT_FALSE(media::HasLoadingAttachment(lib, view.hwnd));
  ASSERT_EQ(lib.Download("127.0.0.1", server.port(), 31, 1, dir.File("s").c_str(), kKey), 1);
  // Already true when Download returns, without pumping the loop, so a window can ask straight
  // after starting a transfer.
  ASSERT_TRUE(media::HasLoadingAttachment(lib, view.hwnd));
  media::CancelLoadingAttachments(lib, host, view.hwnd);
  EXPECT_FALSE(media::HasLoadingAttachment(lib, view.hwnd));
  EXPECT_EQ(lib.FindAttachment(31, 1), -1);
  EXPECT_EQ(host.refreshed, std::vector<int>{9});
  // Cancelling ends the transfer on the tile and then empties its bar. The order is fixed: the
  // reset comes last, and no complete follows.
  EXPECT_EQ(std::vector<std::string>(tileLog.end() - 2, tileLog.end()),
            (std::vector<std::string>{"end", "progress 0"}));
}

}  // namespace

#include "app/chat/media/ContentTransfers.h"

namespace {

TEST(AttachmentNotices, TheTranscriptSeesEachRecordsOwnTile) {
  CAttachmentManage lib;
  std::vector<std::string> log;
  auto* running = new RecordingTile(&log);
  auto* finished = new RecordingTile(&log);
  {
    // The inner block ends the registry's life before the reference counts are checked at the
    // bottom.
    media::ContentTransfers transfers(lib);
    // Record 1's transfer of (41, 1); record 2 is an earlier file that was
    // offered under the same pair, with its finished tile.
    ViewMessageRecord first = Record(1, 41, 1, kRecordFlagNew);
    ViewMessageRecord earlier = Record(2, 41, 1, kRecordFlagShown);
    ViewMessageRecord other = Record(3, 41, 2, kRecordFlagShown);
    // Raises the count to two: one reference goes to the library with AddAttachment, the other
    // stays with the test so the tile can be used after the library drops its own.
    running->AddRef();
    ASSERT_EQ(lib.AddAttachment(41, 1, running, nullptr, 0), 1);
    EXPECT_EQ(transfers.TileOf(first), nullptr);  // not started for any record
    // The binding is given neither lib nor transfers, yet it changes what TileOf answers, so it is
    // state shared beyond both objects.
    media::BindTransfer(41, 1, 1);
    EXPECT_EQ(transfers.TileOf(first), running);
    EXPECT_EQ(transfers.TileOf(earlier), nullptr);
    // The registry holds a reference of its own here; the test's first one is still needed for the
    // final Release.
    transfers.KeepFinishedTile(earlier, finished);
    EXPECT_EQ(transfers.TileOf(earlier), finished);
    EXPECT_EQ(transfers.TileOf(first), running);
    EXPECT_EQ(transfers.TileOf(other), nullptr);
    // A record ID never takes a tile kept for another pair.
    other.ID = 2;
    EXPECT_EQ(transfers.TileOf(other), nullptr);
    lib.CancelTask(41, 1);  // the library lets its reference go
    EXPECT_EQ(transfers.TileOf(first), nullptr);
    media::ForgetTransferPlaces();
  }  // the registry lets its references go with the session
  // Zero proves that the test held the last reference. A higher number would mean that the library
  // or the registry had kept one.
  EXPECT_EQ(running->Release(), 0u);
  EXPECT_EQ(finished->Release(), 0u);
}

}  // namespace
