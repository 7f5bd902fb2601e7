// The message view bound to the attachment and voice libraries: the file
// picked into the tile (the size boundary), an upload against the fake
// transfer server with its 'c' notice, the attachment notices and links,
// closing during an upload, and the voice keys and buttons on the fake
// sound devices.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QPointer>
#include <QUrl>
#include <QTextEdit>
#include <QDropEvent>
#include <QClipboard>
#include <QMimeData>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "app/chat/InfoCenterDlg.h"
#include "app/chat/AttachmentTransfers.h"
#include "app/chat/TranscriptRanges.h"
#include "app/chat/media/ContentTransfers.h"
#include "app/session/Globals.h"
#include "app/session/MediaLibraries.h"
#include "app/session/Neighbours.h"
#include "app/session/VoiceState.h"
#include "app/store/MessageStore.h"
#include "app/store/RecordDB.h"
#include "app/store/StorePaths.h"
#include "app/ui/UiRuntime.h"
#include "app/ui/UiText.h"
#include "app/uikit/DialogXP.h"
#include "controls/attachment/AttachmentObject.h"
#include "core/AlloterList.h"
#include "core/Text.h"
#include "outside/content/Content.h"
#include "outside/vuzozadu/AudioDevice.h"
#include "outside/vuzozadu/Vuzozadu.h"
#include "platform/Clock.h"
#include "tests/chat/ChatTestEnv.h"
#include "tests/fakes/alloc/FakeAllocator.h"
#include "tests/fakes/transfer/FakeTransferServer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ChatHostDouble.h"
#include "tests/support/MediaHostDouble.h"

using namespace chattest;

namespace {

constexpr const char* kUser = "10001";

bool EnsureFolderForTest(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(NativePath(folder), ec);
  return std::filesystem::is_directory(NativePath(folder), ec);
}

void SavePictureOf(QWidget& w, const std::string& name) {
  PumpUiEvents();
  w.grab().toImage().save(QString::fromUtf8((SampleDir() + "/" + name + ".png").c_str()));
}

struct Extern {
  std::string to;
  char kind;
  uint32_t session, message, length;
  std::string text;
};

// A port that takes connections and never answers: an upload stalls there.
class SilentPort {
 public:
  SilentPort() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 8);
    socklen_t n = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
  }
  ~SilentPort() { close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class MediaViewTest : public ::testing::Test {
 protected:
  // The program's objects, the user's settings among them, for the test.
  ScopedShellGlobals globals;
  // The session's media libraries, registered while the test runs.
  testsupport::MediaHostDouble media;
  // What the windows ask of the session, registered while the test runs.
  testsupport::ChatHostDouble host;
  void SetUp() override {
    UseFakeControls();
    static bool skin = false;
    if (!skin) skin = DialogSkin().Load("Interface\\Dialog.ini");
    SetDataFolder(dir.path());
    ASSERT_TRUE(EnsureUserFolder(kUser));
    SetProgramClock(nullptr);
    testsupport::ChatHostDouble& s = host;
    UseSkinFaces(host);  // the windows' photo frames show faces, as the program's do
    s.connectionState = [this] { return state; };
    s.ownJid = [] { return CJabberID("10001@mur/win"); };
    s.store = &store;
    s.voice = &voice;
    Allot(server.port());
    voice::SetAudioDeviceFactory(&devices);
    capture.Startup(kUser, nullptr);
    capture.SetFileDir(dir.path().c_str());
    play.Startup(kUser, nullptr);
    play.SetFileDir(dir.path().c_str());
    testsupport::MediaHostDouble& l = media;
    l.attachments = &library;
    l.capture = &capture;
    l.play = &play;
    l.alloter = &alloter;
    l.sendExtern = [this](const char* to, const char*, int, char kind, const char*, int, uint32_t session,
                          uint32_t message, const char*, uint32_t length, const char* text) {
      externs.push_back({to, kind, session, message, length, text});
      return 1;
    };
    // As in the program: once a recording ends, its last notices go to the
    // own window, which finishes the message.
    l.ownCombinedWindow = [this]() -> HWND {
      if (!own) own = Open("10001@mur", kViewOwn);
      return own->View().m_hWnd;
    };
    l.receiveFolder = [this] { return dir.path() + "/received"; };
    l.openPath = [this](const std::string& p) {
      opened.push_back(p);
      return true;
    };
    SetAttachmentTransfers(&transfers);
    SetMessageBoxHandler([this](const MessageBoxRequest& r) {
      boxes.push_back(r.text);
      return IDOK;
    });
  }
  void TearDown() override {
    SetMessageBoxHandler(nullptr);
    for (QPointer<CInfoCenterDlg>& d : windows)
      if (d && d->m_hWnd) d->DestroyWindow();
    PumpUiEvents();
    library.RemoveAll();
    media::ForgetTransferPlaces();
    SetAttachmentTransfers(nullptr);
    media::VoiceChannel::Instance().Reset();
    voice::SetAudioDeviceFactory(nullptr);
  }

  void Allot(int port, const char* contentIndex = "0") {
    fakes::AllocAnswer a;
    a.contentIndex = contentIndex;
    a.contentIps = "127.0.0.1:" + std::to_string(port);
    a.audioIndex = "0";
    a.audioIps = "127.0.0.1:" + std::to_string(port);
    const std::string xml = a.HttpXml();
    alloter.SetModel(TRANSMIT_HTTP);
    ASSERT_EQ(alloter.ParseInfo(xml.data(), int(xml.size())), 1);
  }

  CInfoCenterDlg* Open(const char* peer, int kind) {
    auto* dlg = new CInfoCenterDlg(CJabberID(peer), kind, -1, -1, nullptr);
    EXPECT_TRUE(dlg->CreateFrame());
    dlg->View().SetPeer(CJabberID("10001@mur"));
    dlg->View().OpenConversation(CJabberID(peer));
    dlg->ShowWindow(SW_SHOW);
    windows.emplace_back(dlg);
    return dlg;
  }

  std::string File(const char* name, size_t size) {
    const std::string path = dir.path() + "/" + name;
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    return path;
  }

  static int LinkOf(CMessageEdit& t, int command) {
    for (const TranscriptLink& l : t.Links())
      if (l.command == command) return l.start;
    return -1;
  }

  // A received attachment notice stored and shown in the view.
  int Received(CMessageView& v, uint32_t session, uint16_t message, const std::string& key, int size) {
    ViewMessageRecord r;
    r.Sender = "20002@mur";
    r.Receiver = "10001@mur";
    r.Type = kRecordTypeMedia;
    r.SubType = kMediaAttachment;
    r.Flag = kRecordFlagNew;
    r.FromType = kFromTypeChat;
    r.ServerID = 0;
    r.SessionID = int32_t(session);
    r.MessageID = message;
    r.Key = key;
    r.DataSize = size;
    r.SendDate = "[2026-12-14] 18:00:00";
    store.FillNames(r);
    store.AddMediaRecord(r, 1);
    v.Transcript().AddMediaItem(r);
    return r.ID;
  }

  testsupport::TempDir dir;
  CMessageStore store{[] { return std::string(kUser); }, [](const CJabberID& j) { return j.User(); }};
  // The session's voice channel.
  VoiceState voice;
  int state = 2;
  fakes::FakeTransferServer server;
  AlloterList alloter;
  CAttachmentManage library;
  media::ContentTransfers transfers{library};
  voice::FakeAudioDevices devices;
  CNetCaptureManage capture;
  CNetPlayManage play;
  std::vector<Extern> externs;
  std::vector<std::string> boxes, opened;
  std::vector<QPointer<CInfoCenterDlg>> windows;
  CInfoCenterDlg* own = nullptr;  // the own window, once a recording ends
};

TEST_F(MediaViewTest, PickedFilesFollowTheSizeRuleIntoOneTile) {
  CMessageView& v = Open("20002@mur", 1)->View();
  const struct {
    const char* name;
    size_t size;
    bool accepted;
    const char* box;
  } cases[] = {
      {"exact.bin", 6291456, true, nullptr},
      {"over.bin", 6291457, false, "附件大小超过限制(6M)"},
      {"small.txt", 3, true, nullptr},
  };
  for (const auto& c : cases) {
    boxes.clear();
    EXPECT_EQ(v.AttachPath(File(c.name, c.size)), c.accepted) << c.name;
    if (c.box) EXPECT_EQ(boxes, std::vector<std::string>{c.box}) << c.name;
  }
  boxes.clear();
  EXPECT_FALSE(v.AttachPath(dir.path() + "/missing.bin"));
  EXPECT_EQ(boxes, std::vector<std::string>{"无法读取该文件"});
  // One tile, holding the last accepted file.
  IAttachmentObject* tile = v.Input().FindInputTile();
  ASSERT_NE(tile, nullptr);
  std::u16string name;
  tile->get_filename(&name);
  EXPECT_EQ(WideToAnsi(name), dir.path() + "/small.txt");
  EXPECT_EQ(v.Input().HeldObjectCount(), 1u);
}

TEST_F(MediaViewTest, SendingUploadsAndAnnouncesOncePerOwnRecord) {
  CMessageView& v = Open("20002@mur", 1)->View();
  const std::string bytes(70000, 'q');
  const std::string path = dir.path() + "/报告.txt";
  std::ofstream(NativePath(path), std::ios::binary) << bytes;
  ASSERT_TRUE(v.AttachPath(path));
  v.Input().ReplaceSel("看看这个", 1);
  v.SendInput();
  EXPECT_EQ(v.Input().FindInputTile(), nullptr);
  ASSERT_TRUE(PumpUiUntil([&] { return !externs.empty(); }, testsupport::kLongWaitMs));
  ASSERT_EQ(externs.size(), 1u);
  const Extern c = externs[0];
  EXPECT_EQ(c.kind, 'c');
  EXPECT_EQ(c.to, "20002@mur");
  EXPECT_EQ(c.length, bytes.size());
  EXPECT_EQ(c.text, "看看这个");
  fakes::StoredTransfer stored;
  ASSERT_TRUE(server.Get("content", c.session, uint16_t(c.message), &stored));
  EXPECT_TRUE(stored.complete);
  EXPECT_EQ(stored.bytes, bytes);
  // The transcript's tile is the library's, shown complete.
  const int index = library.FindAttachment(c.session, uint16_t(c.message));
  ASSERT_GE(index, 0);
  int32_t complete = 0;
  library.GetAttachmentData(index)->get_transmit_complete(&complete);
  EXPECT_EQ(complete, 1);
  // Another record stored under the same pair is not this upload's: code 4
  // again announces the record the upload was started for, once.
  std::vector<int> ids;
  store.FindBySessionMessage(int32_t(c.session), uint16_t(c.message), ids);
  ASSERT_EQ(ids.size(), 1u);
  ViewMessageRecord copy;
  ASSERT_TRUE(store.GetMediaRecord(ids[0], copy));
  copy.Message = "另一条";
  store.AddMediaRecord(copy, 1);
  externs.clear();
  const AttachmentNotifyRecord pair{c.session, uint16_t(c.message)};
  v.SendMessage(WM_ATTACHMENT_NOTIFY, OP_ATTACHMENT_END, LPARAM(&pair));
  ASSERT_EQ(externs.size(), 1u);
  EXPECT_EQ(externs[0].kind, 'c');
  EXPECT_EQ(externs[0].text, "看看这个");
}

// A pair the library or a stored record of an earlier run already holds
// (the service may issue the same session id again, the message ids start
// anew with each run) is passed over; an allocation whose content server
// index names no server refuses the send before anything is used up.
TEST_F(MediaViewTest, ASendTakesAFreePairAndNeedsAContentServer) {
  CMessageView& v = Open("20002@mur", 1)->View();
  const uint32_t session = alloter.GetSessionID();
  // The library holds (session, 1000); a record of an earlier run holds
  // (session, 1001).
  auto* held = new FakeTile;
  ASSERT_EQ(library.AddAttachment(session, 1000, held, v.m_hWnd, 0), 1);
  const int old = Received(v, session, 1001, "0123456789abcdef", 5);
  const struct {
    const char* contentIndex;
    const char* box;  // nullptr: sent
  } cases[] = {
      {"1", media::kNoContentServerText},
      {"-1", media::kNoContentServerText},
      {"0", nullptr},
  };
  for (const auto& c : cases) {
    Allot(server.port(), c.contentIndex);
    boxes.clear();
    externs.clear();
    v.Input().Clear();
    v.Input().ReplaceSel("带上这个", 1);
    ASSERT_TRUE(v.AttachPath(File("note.txt", 12))) << c.contentIndex;
    v.SendInput();
    std::string text;
    v.Input().GetText(text);
    if (c.box) {
      EXPECT_EQ(boxes, std::vector<std::string>{c.box}) << c.contentIndex;
      EXPECT_NE(v.Input().FindInputTile(), nullptr) << c.contentIndex;
      EXPECT_NE(text.find("带上这个"), std::string::npos) << c.contentIndex;
      EXPECT_TRUE(externs.empty());
      continue;
    }
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(v.Input().FindInputTile(), nullptr);
    EXPECT_EQ(text, "");
    ASSERT_TRUE(PumpUiUntil([&] { return !externs.empty(); }, testsupport::kLongWaitMs));
    EXPECT_EQ(externs.size(), 1u);
    EXPECT_EQ(externs[0].session, session);
    EXPECT_EQ(externs[0].message, 1002u);
    EXPECT_EQ(externs[0].text, "带上这个");
    fakes::StoredTransfer stored;
    EXPECT_TRUE(server.Get("content", session, 1002, &stored) && stored.complete);
  }
  // The pairs held before are as they were.
  EXPECT_EQ(library.GetAttachmentData(library.FindAttachment(session, 1000)), held);
  ViewMessageRecord r;
  ASSERT_TRUE(store.GetMediaRecord(old, r));
  EXPECT_EQ(r.Flag, kRecordFlagNew);
  EXPECT_EQ(r.Matter, "");
}

TEST_F(MediaViewTest, NoticesDriveTheTileAndTheRecords) {
  CMessageView& v = Open("20002@mur", 1)->View();
  const uint32_t s = 0x80000001u;  // printed signed in the store
  const uint16_t m = 1200;
  const int id = Received(v, s, m, "00112233445566aa", 9);
  auto* tile = new FakeTile;
  library.AddAttachment(s, m, tile, v.m_hWnd, 0);  // takes the reference
  media::BindTransfer(s, m, id);                   // started for that record
  const AttachmentNotifyRecord pair{s, m};
  struct Step {
    unsigned code;
    int transmitting;
    const char* matter;
  } steps[] = {
      {OP_ATTACHMENT_BEGIN, 1, ""},
      {OP_ATTACHMENT_TRANSMIT_LEN, 1, ""},
      {OP_ATTACHMENT_FILE_NAME, 1, ""},
      {77, 1, ""},  // unknown: nothing
      {OP_ATTACHMENT_ERROR, 0, "附件传输失败"},
  };
  for (const Step& st : steps) {
    EXPECT_EQ(v.SendMessage(WM_ATTACHMENT_NOTIFY, st.code, LPARAM(&pair)), 0) << st.code;
    EXPECT_EQ(tile->transmitting, st.transmitting) << st.code;
    ViewMessageRecord r;
    ASSERT_TRUE(store.GetMediaRecord(id, r));
    EXPECT_EQ(r.Matter, st.matter) << st.code;
  }
  EXPECT_EQ(v.SendMessage(WM_ATTACHMENT_NOTIFY, OP_ATTACHMENT_END, 0), 0);  // no pair: nothing
  // Code 4 of a received record: read (Flag 4), its size the transferred one.
  v.SendMessage(WM_ATTACHMENT_NOTIFY, OP_ATTACHMENT_END, LPARAM(&pair));
  ViewMessageRecord r;
  ASSERT_TRUE(store.GetMediaRecord(id, r));
  EXPECT_EQ(r.Flag, kRecordFlagShown);
  EXPECT_EQ(tile->complete, 1);
}

TEST_F(MediaViewTest, LinksReceiveOpenSaveAndCancel) {
  CMessageView& v = Open("20002@mur", 1)->View();
  CMessageEdit& t = v.Transcript();
  const std::string key = "0123456789abcdef";
  server.Put("content", 7, 1001, key, "notes.txt", "hello there");
  Received(v, 7, 1001, key, 11);
  // 6: into the receive folder, created when missing, under the sender's
  // name once it is complete.
  ASSERT_GE(LinkOf(t, kLinkTransfer), 0);
  EXPECT_TRUE(t.ClickLinkAt(LinkOf(t, kLinkTransfer)));
  const std::string target = dir.path() + "/received/notes.txt";
  std::vector<int> ids;
  ASSERT_TRUE(PumpUiUntil([&] {
    ViewMessageRecord r;
    ids.clear();
    store.FindBySessionMessage(7, 1001, ids);
    return !ids.empty() && store.GetMediaRecord(ids[0], r) && r.Flag == kRecordFlagShown;
  }, 10000));
  std::ifstream in(target, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "hello there");
  // 7 and 8: the file and its folder.
  EXPECT_TRUE(t.ClickLinkAt(LinkOf(t, kLinkOpenFile)));
  EXPECT_TRUE(t.ClickLinkAt(LinkOf(t, kLinkOpenFolder)));
  EXPECT_EQ(opened, (std::vector<std::string>{target, dir.path() + "/received"}));
  // 9: under a chosen name; a cancelled dialog does nothing.
  server.Put("content", 9, 1003, key, "photo.jpg", "jpeg bytes");
  const int saved = Received(v, 9, 1003, key, 10);
  auto click = [&](int id, int command) {
    for (const TranscriptLink& l : t.Links())
      if (l.id == id && l.command == command) return t.ClickLinkAt(l.start);
    return false;
  };
  // The chooser proposes the sender's file name, which the server tells
  // first; the transfer's own name when the server does not tell it.
  const int unknown = Received(v, 9, 1004, key, 10);
  std::string chosen;
  std::vector<std::string> proposals;
  media.chooseSavePath = [&](const std::string& name) {
    proposals.push_back(name);
    return chosen;
  };
  const struct {
    int id;
    const char* proposed;
  } cases[] = {{saved, "photo.jpg"}, {unknown, "9_3ec"}};
  for (const auto& p : cases) {
    proposals.clear();
    EXPECT_TRUE(click(p.id, kLinkSaveAs));
    EXPECT_TRUE(click(p.id, kLinkSaveAs));  // asked twice while the server answers: one chooser
    ASSERT_TRUE(PumpUiUntil([&] { return !proposals.empty() && !v.HasLoadingAttachment(); }, testsupport::kLongWaitMs));
    PumpUiEvents();
    EXPECT_EQ(proposals, std::vector<std::string>{p.proposed});
  }
  ViewMessageRecord unknownRecord;
  ASSERT_TRUE(store.GetMediaRecord(unknown, unknownRecord));
  EXPECT_EQ(unknownRecord.Matter, "");  // a name the server did not tell is no failed transfer
  chosen = dir.path() + "/chosen.jpg";
  EXPECT_TRUE(click(saved, kLinkSaveAs));
  ASSERT_TRUE(PumpUiUntil([&] { return PathExists(chosen) && !v.HasLoadingAttachment(); }, testsupport::kLongWaitMs));
  EXPECT_EQ(testsupport::ReadFile(chosen), "jpeg bytes");
  // 10 during a stalled download: the transfer ends, no notice follows.
  server.Put("content", 8, 1002, key, "big.bin", std::string(100000, 'b'));
  server.SetFault("content", 8, 1002, fakes::TransferFault::Stall);
  const int stalled = Received(v, 8, 1002, key, 100000);
  ViewMessageRecord before;
  store.GetMediaRecord(stalled, before);
  EXPECT_TRUE(click(stalled, kLinkTransfer));
  ASSERT_TRUE(PumpUiUntil([&] { return v.HasLoadingAttachment(); }, testsupport::kLongWaitMs));
  EXPECT_TRUE(click(stalled, kLinkCancel));
  EXPECT_FALSE(v.HasLoadingAttachment());
  PumpUiEvents();
  ViewMessageRecord after;
  store.GetMediaRecord(stalled, after);
  EXPECT_EQ(after.Matter, "");
  EXPECT_EQ(after.Flag, kRecordFlagNew);
  // A transfer that has told the sender's file name: "另存为" proposes it
  // (the hex name otherwise, as above).
  store.SetFileName(stalled, "C:\\docs\\big.bin");
  std::string proposed;
  media.chooseSavePath = [&](const std::string& name) {
    proposed = name;
    return std::string();
  };
  EXPECT_TRUE(click(stalled, kLinkSaveAs));
  EXPECT_EQ(proposed, "big.bin");
}

// Two offers under one (session, message) pair (a peer that gives its
// numbers again): while the first one's download runs, 接受 on the second says why it waits and
// leaves the first alone; once the first is in, the second is fetched into
// a file of its own, and each record opens its own file.
TEST_F(MediaViewTest, TwoFilesUnderOnePairAreFetchedOneAfterTheOther) {
  CMessageView& v = Open("20002@mur", 1)->View();
  CMessageEdit& t = v.Transcript();
  const std::string key = "0123456789abcdef";
  server.Put("content", 12, 1006, key, "first.txt", "first file");
  server.SetFault("content", 12, 1006, fakes::TransferFault::Stall);
  const int first = Received(v, 12, 1006, key, 10);
  const int second = Received(v, 12, 1006, key, 11);
  auto click = [&](int id, int command) {
    for (const TranscriptLink& l : t.Links())
      if (l.id == id && l.command == command) return t.ClickLinkAt(l.start);
    return false;
  };
  ASSERT_TRUE(click(first, kLinkTransfer));
  ASSERT_TRUE(v.HasLoadingAttachment());
  ASSERT_TRUE(click(second, kLinkTransfer));
  EXPECT_EQ(boxes, std::vector<std::string>{media::kPairBusyText});
  EXPECT_TRUE(v.HasLoadingAttachment());
  // The first comes in once the server answers again.
  ASSERT_TRUE(click(first, kLinkCancel));
  server.SetFault("content", 12, 1006, fakes::TransferFault::None);
  ASSERT_TRUE(click(first, kLinkTransfer));
  const std::string one = dir.path() + "/received/first.txt";
  ASSERT_TRUE(PumpUiUntil([&] { return PathExists(one) && !v.HasLoadingAttachment(); }, testsupport::kLongWaitMs));
  PumpUiEvents();
  // The server holds the second file now.
  server.Put("content", 12, 1006, key, "second.txt", "second file");
  boxes.clear();
  ASSERT_TRUE(click(second, kLinkTransfer));
  const std::string two = dir.path() + "/received/second.txt";
  ASSERT_TRUE(PumpUiUntil([&] { return PathExists(two) && !v.HasLoadingAttachment(); }, testsupport::kLongWaitMs));
  PumpUiEvents();
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(testsupport::ReadFile(one), "first file");
  EXPECT_EQ(testsupport::ReadFile(two), "second file");
  opened.clear();
  EXPECT_TRUE(click(first, kLinkOpenFile));
  EXPECT_TRUE(click(second, kLinkOpenFile));
  EXPECT_EQ(opened, (std::vector<std::string>{one, two}));
  ViewMessageRecord a, b;
  ASSERT_TRUE(store.GetMediaRecord(first, a));
  ASSERT_TRUE(store.GetMediaRecord(second, b));
  EXPECT_EQ(a.FileName, one);
  EXPECT_EQ(b.FileName, two);
  EXPECT_EQ(a.Flag, kRecordFlagShown);
  EXPECT_EQ(b.Flag, kRecordFlagShown);
}

// "另存为" on a file whose name is not known asks the content server for it
// first. A cancel of the view's transfers (the history window cancels on
// every row change and on close) forgets that look, so "另存为" asks again;
// a server that never answers keeps the chooser waiting a few seconds of
// the program clock at most, then it opens on the transfer's own name.
TEST_F(MediaViewTest, ANameLookIsForgottenOnCancelAndBoundedInTime) {
  SilentPort silent;
  Allot(silent.port());
  ScopedTestClock clock;
  CMessageView& v = Open("20002@mur", 1)->View();
  CMessageEdit& t = v.Transcript();
  const int id = Received(v, 9, 1005, "0123456789abcdef", 10);
  std::vector<std::string> proposals;
  media.chooseSavePath = [&](const std::string& name) {
    proposals.push_back(name);
    return std::string();
  };
  auto saveAs = [&] {
    for (const TranscriptLink& l : t.Links())
      if (l.id == id && l.command == kLinkSaveAs) return t.ClickLinkAt(l.start);
    return false;
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(saveAs());
    ASSERT_TRUE(v.HasLoadingAttachment());
    v.CancelLoadingAttachments();
    EXPECT_FALSE(v.HasLoadingAttachment());
  }
  EXPECT_TRUE(proposals.empty());
  ASSERT_TRUE(saveAs());
  ASSERT_TRUE(v.HasLoadingAttachment());
  clock.Advance(CAttachmentManage::kNameLookMs);
  ASSERT_TRUE(PumpUiUntil([&] { return !proposals.empty() && !v.HasLoadingAttachment(); }, testsupport::kLongWaitMs));
  EXPECT_EQ(proposals, std::vector<std::string>{"9_3ed"});
  EXPECT_TRUE(boxes.empty());
  // And again after that.
  proposals.clear();
  ASSERT_TRUE(saveAs());
  clock.Advance(CAttachmentManage::kNameLookMs);
  ASSERT_TRUE(PumpUiUntil([&] { return !proposals.empty() && !v.HasLoadingAttachment(); }, testsupport::kLongWaitMs));
  EXPECT_EQ(proposals, std::vector<std::string>{"9_3ed"});
  ViewMessageRecord r;
  ASSERT_TRUE(store.GetMediaRecord(id, r));
  EXPECT_EQ(r.Matter, "");
}

// Files dragged from a file manager onto the input box (their urls, and
// their paths as text too) are refused whole: nothing of a local path gets
// into the message. Text, and a web address dragged as text, are taken.
TEST_F(MediaViewTest, TheInputBoxRefusesDroppedFiles) {
  CInfoCenterDlg* dlg = Open("20002@mur", 1);
  dlg->MoveWindow(60, 60, 560, 470);
  CMessageView& v = dlg->View();
  QTextEdit* edit = v.Input().Editor();
  PumpUiEvents();
  const std::string secret = dir.path() + "/私人/合同.pdf";
  const QString file = QString::fromUtf8(AnsiToUtf8(secret).c_str());
  const struct {
    const char* what;
    QList<QUrl> urls;
    QString text;
    bool taken;
  } cases[] = {
      {"a file", {QUrl::fromLocalFile(file)}, QString(), false},
      {"a file with its path as text", {QUrl::fromLocalFile(file)}, QUrl::fromLocalFile(file).toString(), false},
      {"a file among web pages", {QUrl(QStringLiteral("http://zavi.example/")), QUrl::fromLocalFile(file)},
       QStringLiteral("http://zavi.example/"), false},
      {"text", {}, QStringLiteral("hello"), true},
      {"a web address", {QUrl(QStringLiteral("http://zavi.example/route"))}, QStringLiteral("http://zavi.example/route"),
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    v.Input().Clear();
    QMimeData data;
    if (!c.urls.isEmpty()) data.setUrls(c.urls);
    if (!c.text.isNull()) data.setText(c.text);
    const QPoint at = edit->viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit->viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit->viewport(), &move);
    QDropEvent drop(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit->viewport(), &drop);
    // The clipboard's road as well (a file copied in the file manager).
    QApplication::clipboard()->setMimeData([&] {
      auto* copy = new QMimeData;
      if (!c.urls.isEmpty()) copy->setUrls(c.urls);
      if (!c.text.isNull()) copy->setText(c.text);
      return copy;
    }());
    v.Input().DoEditCommand(ID_EDIT_PASTE);
    std::string text;
    v.Input().GetText(text);
    const std::string expected = c.taken ? QStringToAnsi(c.text) + QStringToAnsi(c.text) : std::string();
    EXPECT_EQ(text, expected);
    EXPECT_EQ(text.find("合同"), std::string::npos);
  }
  v.Input().Clear();
  v.Input().ReplaceSel("拖进来的文件不会变成文字", 1);
  SavePictureOf(*dlg, "chat-input-after-file-drop");
}

TEST_F(MediaViewTest, ClosingDuringAnUploadCancelsIt) {
  SilentPort silent;
  Allot(silent.port());
  QPointer<CInfoCenterDlg> dlg(Open("20002@mur", 1));
  CMessageView& v = dlg->View();
  ASSERT_TRUE(v.AttachPath(File("slow.bin", 4096)));
  v.SendInput();
  EXPECT_TRUE(v.HasLoadingAttachment());
  const HWND view = v.m_hWnd;
  // The frame asks; Yes cancels the transfer and the window goes.
  SetMessageBoxHandler([](const MessageBoxRequest&) { return IDYES; });
  dlg->OnShowRequest(kChatShowClose, 0);
  PumpUiUntil([&] { return dlg.isNull(); }, 2000);
  EXPECT_TRUE(dlg.isNull());
  EXPECT_EQ(library.FindAttachmentLoading(view, nullptr, nullptr, 0), -1);
  EXPECT_TRUE(externs.empty());
}

TEST_F(MediaViewTest, VoiceKeysAndButtons) {
  CInfoCenterDlg* a = Open("20002@mur", 1);
  CInfoCenterDlg* b = Open("20003@mur", 1);
  CInfoCenterDlg* room = Open("room@conference.mur", kViewRoom);
  auto key = [](CMessageView& v, bool down) {
    MSG msg{};
    msg.hwnd = v.Input().m_hWnd;
    msg.message = down ? WM_KEYDOWN : WM_KEYUP;
    msg.wParam = VK_F2;
    return v.PreTranslateMessage(&msg);
  };
  // F2 in a room: nothing.
  key(room->View(), true);
  EXPECT_TRUE(voice.IsFree());
  // A device that fails to open: the message, the channel stays free.
  devices.FailOpen(true);
  key(a->View(), true);
  EXPECT_EQ(boxes, std::vector<std::string>{media::VoiceChannel::kDeviceText});
  EXPECT_TRUE(voice.IsFree());
  EXPECT_FALSE(a->View().RecordingBarShown());
  devices.FailOpen(false);
  boxes.clear();
  // Button 2008 records; a second window is refused while it does.
  EXPECT_TRUE(a->View().StartRecording());
  EXPECT_TRUE(voice.IsOwner(a->View().m_hWnd));
  EXPECT_TRUE(a->View().RecordingBarShown());
  key(b->View(), true);  // F2 passes while the channel is taken
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(b->View().StartRecording());  // button 2019
  EXPECT_EQ(boxes, std::vector<std::string>{media::VoiceChannel::kBusyText});
  // F2 up ends it: 4, then 5 and 7 with 'a' and 'e' (once the recording has
  // sound: the upload's start says so).
  ASSERT_TRUE(PumpUiUntil([&] { return !externs.empty(); }, testsupport::kLongWaitMs));
  key(a->View(), false);
  ASSERT_TRUE(PumpUiUntil([&] { return externs.size() >= 2; }, testsupport::kLongWaitMs));
  EXPECT_EQ(externs[0].kind, 'a');
  EXPECT_EQ(externs[1].kind, 'e');
  EXPECT_TRUE(voice.IsFree());
  EXPECT_FALSE(a->View().RecordingBarShown());
}

TEST_F(MediaViewTest, TheVoiceButtonIsPressToTalkWithItsCountdown) {
  CInfoCenterDlg* dlg = Open("20002@mur", 1);
  dlg->MoveWindow(60, 60, 560, 470);
  PumpUiEvents();
  CMessageView& v = dlg->View();
  RECT button{};
  ASSERT_TRUE(v.Toolbar().GetButtonRect(IDC_BTN_VOICE, &button));
  const QPoint at((button.left + button.right) / 2, (button.top + button.bottom) / 2);
  // Pressed: it records, the bar shows 60 seconds above the toolbar.
  QTest::mousePress(&v, Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_TRUE(voice.IsOwner(v.m_hWnd));
  ASSERT_TRUE(v.RecordingBarShown());
  ASSERT_NE(v.RecordingBar(), nullptr);
  EXPECT_TRUE(v.RecordingBar()->IsWindowVisible());
  EXPECT_EQ(v.RecordingBar()->GetValue(), 60);
  RECT bar{};
  v.RecordingBar()->GetWindowRect(&bar);
  v.ScreenToClient(&bar);
  EXPECT_LE(bar.bottom, v.Layout().toolbar.top);
  EXPECT_GT(bar.right - bar.left, 100);
  // The library's ticks count it down.
  v.SendMessage(WM_AUDIO_NOTIFY, 3, 12);
  EXPECT_EQ(v.RecordingBar()->GetValue(), 48);
  EXPECT_EQ(v.RecordingBar()->GetLabel(), "0:48");
  SavePictureOf(*dlg, "chat-recording-bar");
  // A recording that got no sound is no message: the release waits for the
  // upload's start ('a'), which the first sound brings, however slow the
  // machine is to give the capture its first frame.
  ASSERT_TRUE(PumpUiUntil([&] { return !externs.empty(); }, testsupport::kLongWaitMs));
  // Released (anywhere): the recording ends and goes out as 'a' and 'e'.
  QTest::mouseRelease(&v, Qt::LeftButton, Qt::NoModifier, at + QPoint(0, -80));
  ASSERT_TRUE(PumpUiUntil([&] { return externs.size() >= 2; }, testsupport::kLongWaitMs));
  EXPECT_EQ(externs[0].kind, 'a');
  EXPECT_EQ(externs[1].kind, 'e');
  EXPECT_TRUE(voice.IsFree());
  EXPECT_FALSE(v.RecordingBarShown());
  EXPECT_FALSE(v.RecordingBar()->IsWindowVisible());
}

TEST_F(MediaViewTest, AReceivedFileOpensFromItsRecordAfterARestart) {
  const std::string key = "0123456789abcdef";
  // A file of that name is there already: nothing is overwritten.
  ASSERT_TRUE(EnsureFolderForTest(dir.path() + "/received"));
  std::ofstream(NativePath(dir.path() + "/received/清单.txt")) << "older";
  server.Put("content", 7, 1001, key, AnsiToUtf8("清单.txt"), "newer");
  int id = 0;
  {
    CMessageView& v = Open("20002@mur", 1)->View();
    id = Received(v, 7, 1001, key, 5);
    EXPECT_TRUE(v.Transcript().ClickLinkAt(LinkOf(v.Transcript(), kLinkTransfer)));
    ASSERT_TRUE(PumpUiUntil([&] {
      ViewMessageRecord r;
      return store.GetMediaRecord(id, r) && r.Flag == kRecordFlagShown;
    }, 10000));
  }
  const std::string placed = dir.path() + "/received/清单(1).txt";
  std::ifstream older(NativePath(dir.path() + "/received/清单.txt")), newer(NativePath(placed));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(older), {}), "older");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(newer), {}), "newer");
  EXPECT_FALSE(PathExists(dir.path() + "/received/7_3e9"));
  // record.db keeps where the file lies.
  CRecordDB db;
  ASSERT_TRUE(db.Open(kUser, nullptr));
  ViewMessageRecord stored;
  ASSERT_TRUE(db.GetMediaRecord(id, stored));
  db.Close();
  EXPECT_EQ(stored.FileName, placed);
  // A restart: no transfer is known; the record from record.db, shown in a
  // new window, opens its file and its folder.
  library.RemoveAll();
  CMessageView& again = Open("20002@mur", 1)->View();
  again.Transcript().AddMediaItem(stored);
  opened.clear();
  EXPECT_TRUE(again.Transcript().ClickLinkAt(LinkOf(again.Transcript(), kLinkOpenFile)));
  EXPECT_TRUE(again.Transcript().ClickLinkAt(LinkOf(again.Transcript(), kLinkOpenFolder)));
  EXPECT_EQ(opened, (std::vector<std::string>{placed, dir.path() + "/received"}));
  // A file the desktop cannot open (here: gone) is said so.
  boxes.clear();
  std::filesystem::remove(NativePath(placed));
  EXPECT_TRUE(again.Transcript().ClickLinkAt(LinkOf(again.Transcript(), kLinkOpenFile)));
  EXPECT_EQ(boxes, std::vector<std::string>{media::kCannotOpenFileText});
}

TEST_F(MediaViewTest, RendersATileInTransfer) {
  CInfoCenterDlg* dlg = Open("20002@mur", 1);
  dlg->MoveWindow(60, 60, 560, 470);
  CMessageView& v = dlg->View();
  // A received file half fetched, on the program's own tile.
  auto* tile = new CAttachmentObject;
  tile->put_filename(AnsiToWide("旅行照片.zip"));
  tile->put_filelength(2400000);
  library.AddAttachment(5, 1500, tile, v.m_hWnd, 0);
  tile->start_transmit();
  tile->set_transmit_length(1000000);
  const int id = Received(v, 5, 1500, "0123456789abcdef", 2400000);
  ViewMessageRecord r;
  ASSERT_TRUE(store.GetMediaRecord(id, r));
  media::BindTransfer(5, 1500, id);  // the transfer started for that record
  v.Transcript().UpdateMediaItem(r);
  v.Input().ReplaceSel("收到了吗？", 1);
  PumpUiEvents();
  const QImage shot = dlg->grab().toImage();
  EXPECT_TRUE(shot.save(QString::fromUtf8((SampleDir() + "/chat-attachment-transfer.png").c_str())));
}

}  // namespace
