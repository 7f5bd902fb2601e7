// Files and their records through the real main window and its chat
// windows, across a restart of the session's transfers: a file the user
// sent opens again; a download cut off after its name came is offered
// again and fetched; a completed download opens.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QPointer>
#include <QTextEdit>
#include <QTest>
#include <algorithm>
#include <map>
#include <filesystem>
#include <fstream>

#include "app/chat/InfoCenterDlg.h"
#include "app/chat/TranscriptRanges.h"
#include "app/program/MediaServices.h"
#include "app/session/Globals.h"
#include "app/session/MediaLibraries.h"
#include "app/store/RecordDB.h"
#include "app/ui/Services.h"
#include "controls/include/IAttachmentObject.h"
#include "core/Text.h"
#include "outside/content/Content.h"
#include "tests/chatservice/ChatServiceWindow.h"
#include "tests/fakes/transfer/FakeTransferServer.h"
#include "tests/support/MediaHostDouble.h"

using namespace mainwndtest;

namespace {

constexpr const char* kKey = "5a175a175a175a17";

class FileRecords : public chatservicetest::ChatServiceWindow {
 protected:
  void SetUp() override {
    fakes::AllocAnswer a;
    a.xmppServer = site.xmpp.Address();
    a.nevaroIp = "";
    a.contentIndex = "0";
    a.contentIps = "127.0.0.1:" + std::to_string(transfers.port());
    a.contentGw = a.contentIps;
    a.audioIndex = "0";
    a.audioIps = a.contentIps;
    a.audioGw = a.contentIps;
    site.alloc.SetAnswer(a);
    ChatServiceWindow::SetUp();
  }
  void TearDown() override {
    SetFileDialogHandler(nullptr);
    ChatServiceWindow::TearDown();
  }
  void Login() {
    TypeLogin("10001", "secret");
    ASSERT_TRUE(LoggedIn());
    ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));
  }
  static int LinkOf(CMessageEdit& t, int command) {
    for (const TranscriptLink& l : t.Links())
      if (l.command == command) return l.start;
    return -1;
  }
  // The link of the file with that message id.
  int LinkOf(CMessageEdit& t, int command, uint16_t message) {
    for (const TranscriptLink& l : t.Links()) {
      ViewMessageRecord r;
      if (l.command == command && session->MessageStore().GetMediaRecord(l.id, r) && r.MessageID == message)
        return l.start;
    }
    return -1;
  }
  // The link of one record.
  static int LinkOfRecord(CMessageEdit& t, int command, int id) {
    for (const TranscriptLink& l : t.Links())
      if (l.command == command && l.id == id) return l.start;
    return -1;
  }
  // The records stored under the pair (0x5A17, message), oldest first.
  std::vector<int> RecordsOf(uint16_t message) {
    std::vector<int> ids;
    session->MessageStore().FindBySessionMessage(0x5A17, message, ids);
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  // A chat opened by its address, as the command line opens it.
  CMessageView* OpenChatWith(const std::string& user) {
    const CJabberID peer((user + "@mur").c_str());
    dlg->HandleCommandLine(("murmora:chat?jid=" + user).c_str());
    IMessageView* view = nullptr;
    PumpUiUntil([&] { return (view = session->WindowList()->Find(peer, kRegistryChat, 0)) != nullptr && view->IsShown(); },
                10000);
    return static_cast<CMessageView*>(view);
  }
  // The friend announces a file the transfer server holds.
  void Announce(uint16_t message, const std::string& utf8Name, const std::string& body,
                const std::string& from = "10002") {
    transfers.Put("content", 0x5A17, message, kKey, utf8Name, body);
    const std::string url = "http://127.0.0.1:" + std::to_string(transfers.port()) +
                            "/content.dll?s=0&amp;session=23063&amp;message=" + std::to_string(message) +
                            "&amp;key=" + kKey;
    ASSERT_TRUE(site.xmpp.PushTo(
        "10001", std::string("<message from='") + from + "@mur/win' to='10001@mur/win' type='chat'><body>" +
                     U8(u8"给你一个文件") + "</body><x xmlns='jabber:x:oob'><url>" + url +
                     "</url><desc type='c' server='0' session='23063' message='" + std::to_string(message) +
                     "' key='" + kKey + "' length='" + std::to_string(body.size()) + "'/></x></message>"));
  }
  // The friend offers a file (a short name: the stalled answer brings it
  // and a first byte); 接受 starts its download, which stalls once the
  // tile shows the name.
  void StartStalledDownload(CMessageView& view, uint16_t message, const std::string& name, const std::string& body) {
    Announce(message, name, body);
    CMessageEdit& t = view.Transcript();
    ASSERT_TRUE(PumpUiUntil([&] { return LinkOf(t, kLinkTransfer, message) >= 0; }, 10000));
    transfers.SetFault("content", 0x5A17, message, fakes::TransferFault::Stall);
    EXPECT_TRUE(t.ClickLinkAt(LinkOf(t, kLinkTransfer, message)));
    ASSERT_TRUE(PumpUiUntil([&] { return TileName(message) == name; }, 10000));
    PumpUiEvents();
  }
  // The chat window closed and the session's transfers gone, as after a
  // restart; the conversation opened again.
  CMessageView* Restart(CMessageView* view) {
    if (view) {
      QPointer<QWidget> frame(CWnd::FromHandle(view->GetFrame()));
      PostMessage(view->GetFrame(), WM_CHAT_SHOW_REQUEST, kChatClose, 0);
      EXPECT_TRUE(PumpUiUntil([&] { return frame.isNull(); }, 10000));
    }
    watched.reset();
    shell::StopMediaLibraries();
    shell::StartMediaLibraries(session.get(), "10001");
    // The program's media, with the desktop's opening watched.
    media::IMediaHost& program = media::Host();
    watched = std::make_unique<testsupport::MediaHostDouble>();
    watched->inner = &program;
    watched->openPath = [this](const std::string& p) {
      opened.push_back(p);
      return true;
    };
    return OpenChat();
  }
  // A new main window, as the next start of the program makes it.
  void StartAgain() {
    session->WindowList()->CloseAll();
    PumpUiEvents();
    MainWindow::StartAgain();
  }
  // The name the transfer's tile shows ("" when the library has no such
  // transfer).
  static std::string TileName(uint16_t message) {
    CAttachmentManage* lib = media::Host().Attachments();
    const int index = lib ? lib->FindAttachment(0x5A17, message) : -1;
    IAttachmentObject* tile = index >= 0 ? lib->GetAttachmentData(index) : nullptr;
    std::u16string w;
    if (tile) tile->get_filename(&w);
    return WideToAnsi(w);
  }
  std::vector<ViewMessageRecord> Records(int flag) {
    CRecordDB db;
    std::vector<ViewMessageRecord> out;
    if (!db.Open("10001", nullptr)) return out;
    std::vector<int> ids;
    db.ListByFlagType(ids, flag, kRecordTypeMedia);
    for (int id : ids) {
      ViewMessageRecord r;
      if (db.GetMediaRecord(id, r)) out.push_back(r);
    }
    return out;
  }

  fakes::FakeTransferServer transfers;
  std::vector<std::string> opened;
  // The program's media host with the opening of received files watched.
  std::unique_ptr<testsupport::MediaHostDouble> watched;
};

}  // namespace

TEST_F(FileRecords, AFileTheUserSentOpensAfterARestart) {
  BoxRecorder boxes;
  Login();
  const std::string source = dir.path() + "/发出的合同.txt";
  ASSERT_TRUE(testsupport::WriteFile(AnsiToUtf8(source), "contract"));
  // The program's own chooser, answered as the desktop would.
  std::vector<FileDialogRequest> asked;
  SetFileDialogHandler([&](const FileDialogRequest& r) {
    asked.push_back(r);
    return std::vector<std::string>{source};
  });
  CMessageView* view = OpenChat();
  ASSERT_NE(view, nullptr);
  RECT button{};
  ASSERT_TRUE(view->Toolbar().GetButtonRect(IDC_BTN_ATTACH, &button));
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier,
                    QPoint((button.left + button.right) / 2, (button.top + button.bottom) / 2));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_FALSE(asked[0].save);
  view->Input().SetFocus();
  QTest::keyClick(view->Input().Editor(), Qt::Key_Return);
  // Sent once the upload is complete.
  ASSERT_TRUE(PumpUiUntil([&] {
    for (const std::string& s : site.xmpp.Stanzas("10001"))
      if (s.find("jabber:x:oob") != std::string::npos) return true;
    return false;
  }, 10000));
  ASSERT_TRUE(PumpUiUntil([&] { return !view->HasLoadingAttachment(); }, 10000));
  PumpUiEvents();
  const std::vector<ViewMessageRecord> own = Records(kRecordFlagOwn);
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0].FileName, source);

  CMessageView* again = Restart(view);
  ASSERT_NE(again, nullptr);
  CMessageEdit& t = again->Transcript();
  ASSERT_GE(LinkOf(t, kLinkOpenFile), 0);
  EXPECT_TRUE(t.ClickLinkAt(LinkOf(t, kLinkOpenFile)));
  EXPECT_EQ(opened, std::vector<std::string>{source});
  for (const auto& b : boxes.boxes) ADD_FAILURE() << "box: " << b.text;
}

// A download the user cut off after its name came (取消, or the window
// closed with 是): shown again, it is not a file yet, and 接受 fetches it.
TEST_F(FileRecords, ADownloadCutOffAfterItsNameIsOfferedAgainAndFetched) {
  enum Cut { kCancelLink, kCloseWithYes };
  const struct {
    Cut cut;
    const char* why;
  } cases[] = {{kCancelLink, "取消"}, {kCloseWithYes, "closing the window with 是"}};
  BoxRecorder boxes([](const MessageBoxRequest&) { return IDYES; });
  Login();
  const std::string folder = dir.path() + "/收到的文件";
  uint16_t message = 40100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    ++message;
    boxes.boxes.clear();
    g_user_record.FileSavePath = folder;
    CMessageView* view = OpenChat();
    ASSERT_NE(view, nullptr);
    const std::string name = std::to_string(message % 10) + ".txt";
    const std::string body = "1234567890";
    ASSERT_NO_FATAL_FAILURE(StartStalledDownload(*view, message, name, body));
    CMessageEdit& t = view->Transcript();
    switch (c.cut) {
      case kCancelLink:
        ASSERT_GE(LinkOf(t, kLinkCancel, message), 0);
        EXPECT_TRUE(t.ClickLinkAt(LinkOf(t, kLinkCancel, message)));
        break;
      case kCloseWithYes: {
        QPointer<QWidget> frame(CWnd::FromHandle(view->GetFrame()));
        ::SendMessage(view->GetFrame(), WM_CLOSE, 0, 0);
        ASSERT_TRUE(PumpUiUntil([&] { return frame.isNull(); }, 10000));
        EXPECT_TRUE(boxes.Has("正在处理附件信息，关闭窗口将处理失败!您要关闭该窗口吗?"));
        view = nullptr;
        break;
      }
    }
    CMessageView* again = Restart(view);
    ASSERT_NE(again, nullptr);
    CMessageEdit& t2 = again->Transcript();
    // Not shown as a received file: no 打开, but 接受 and 另存为.
    ASSERT_TRUE(PumpUiUntil([&] { return LinkOf(t2, kLinkTransfer, message) >= 0; }, 10000));
    EXPECT_LT(LinkOf(t2, kLinkOpenFile, message), 0);
    EXPECT_GE(LinkOf(t2, kLinkSaveAs, message), 0);
    EXPECT_TRUE(t2.ClickLinkAt(LinkOf(t2, kLinkTransfer, message)));
    const std::string placed = folder + "/" + name;
    ASSERT_TRUE(PumpUiUntil([&] { return PathExists(placed) && !again->HasLoadingAttachment(); }, 10000))
        << Text(*again) << " tile " << TileName(message);
    EXPECT_EQ(testsupport::ReadFile(AnsiToUtf8(placed)), body);
    // The folder the program made and the file are the user's alone.
    struct stat st;
    ASSERT_EQ(::stat(AnsiToUtf8(folder).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(AnsiToUtf8(placed).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Complete: it opens, also after the next restart.
    CMessageView* later = Restart(again);
    ASSERT_NE(later, nullptr);
    opened.clear();
    CMessageEdit& t3 = later->Transcript();
    ASSERT_GE(LinkOf(t3, kLinkOpenFile, message), 0);
    EXPECT_TRUE(t3.ClickLinkAt(LinkOf(t3, kLinkOpenFile, message)));
    EXPECT_EQ(opened, std::vector<std::string>{placed});
    // Only the questions of closing the window and of leaving the program.
    for (const auto& b : boxes.boxes)
      if (b.text != "正在处理附件信息，关闭窗口将处理失败!您要关闭该窗口吗?" && b.text != "你真的要离开吗？")
        ADD_FAILURE() << "box: " << b.text;
    session->WindowList()->CloseAll();
    PumpUiEvents();
  }
}

// A download the session's end cut off after its name came (注销, a lost
// connection, the exit): at the next login its record is marked as a
// failed transfer's is, and nothing offers it as a file still to fetch;
// no file of it lies in the receive folder.
TEST_F(FileRecords, ADownloadCutByTheSessionsEndIsMarkedFailed) {
  enum Cut { kLogOff, kLost, kExit };
  const struct {
    Cut cut;
    const char* why;
  } cases[] = {{kLogOff, "注销"}, {kLost, "a lost connection"}, {kExit, "exit, and the program started again"}};
  BoxRecorder boxes([](const MessageBoxRequest&) { return IDYES; });
  Login();
  const std::string folder = dir.path() + "/收到的文件";
  uint16_t message = 40200;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    ++message;
    g_user_record.FileSavePath = folder;
    CMessageView* view = OpenChat();
    ASSERT_NE(view, nullptr);
    const std::string name = std::to_string(message % 10) + ".txt";
    ASSERT_NO_FATAL_FAILURE(StartStalledDownload(*view, message, name, "1234567890"));
    switch (c.cut) {
      case kLogOff:
        dlg->Logoff(0);
        ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
        Login();
        break;
      case kLost:
        ASSERT_TRUE(site.xmpp.CloseStream("10001"));
        ASSERT_TRUE(PumpUiUntil([&] { return dlg->GetLoginPage()->IsWindowVisible(); }, 10000));
        Login();
        break;
      case kExit:
        dlg->Logoff(1);
        ASSERT_TRUE(PumpUiUntil([&] { return dlg->EndResult() != -1; }, 10000));
        ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
        StartAgain();
        Login();
        break;
    }
    g_user_record.FileSavePath = folder;  // the login read the settings again
    view = nullptr;
    const std::vector<int> ids = RecordsOf(message);
    ASSERT_EQ(ids.size(), 1u);
    ViewMessageRecord r;
    ASSERT_TRUE(session->MessageStore().GetMediaRecord(ids[0], r));
    EXPECT_EQ(r.Matter, "附件传输失败");
    CMessageView* again = Restart(view);
    ASSERT_NE(again, nullptr);
    CMessageEdit& t2 = again->Transcript();
    ASSERT_TRUE(PumpUiUntil([&] { return Text(*again).find("附件传输失败") != std::string::npos; }, 10000))
        << Text(*again);
    EXPECT_LT(LinkOf(t2, kLinkTransfer, message), 0);
    EXPECT_LT(LinkOf(t2, kLinkSaveAs, message), 0);
    EXPECT_LT(LinkOf(t2, kLinkOpenFile, message), 0);
    EXPECT_FALSE(PathExists(folder + "/" + name));
    session->WindowList()->CloseAll();
    PumpUiEvents();
  }
}

// 另存为: the program's save chooser, opened on the receive folder with the
// sender's file name, and the file where the user chose.
TEST_F(FileRecords, SaveAsAsksThePlaceAndPutsTheFileThere) {
  BoxRecorder boxes;
  Login();
  g_user_record.FileSavePath = dir.path() + "/收到的文件";
  const std::string chosen = dir.path() + "/我的清单.txt";
  std::vector<FileDialogRequest> asked;
  SetFileDialogHandler([&](const FileDialogRequest& r) {
    asked.push_back(r);
    return std::vector<std::string>{chosen};
  });
  CMessageView* view = OpenChat();
  ASSERT_NE(view, nullptr);
  Announce(0x9C50, "list.txt", "milk, eggs");
  CMessageEdit& t = view->Transcript();
  ASSERT_TRUE(PumpUiUntil([&] { return LinkOf(t, kLinkSaveAs, 0x9C50) >= 0; }, 10000));
  EXPECT_TRUE(t.ClickLinkAt(LinkOf(t, kLinkSaveAs, 0x9C50)));
  // The chooser opens once the content server has told the file's own name.
  ASSERT_TRUE(PumpUiUntil([&] { return !asked.empty(); }, 10000));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].save);
  EXPECT_EQ(asked[0].initialDir, g_user_record.FileSavePath);
  EXPECT_EQ(asked[0].initialFile, "list.txt");
  ASSERT_TRUE(PumpUiUntil([&] { return PathExists(chosen) && !view->HasLoadingAttachment(); }, 10000));
  EXPECT_EQ(testsupport::ReadFile(AnsiToUtf8(chosen)), "milk, eggs");
  for (const auto& b : boxes.boxes) ADD_FAILURE() << "box: " << b.text;
}

// A file whose name, as the sender gave it, would hide it (a leading '.'),
// be read as an option (a leading '-') or carry what prints as nothing or
// as '?': the receive folder keeps it, its record names it and its tile
// shows it in a safe form, and 另存为 proposes that form; the name the user
// gives in 另存为 is kept as given.
TEST_F(FileRecords, ASendersFileNameIsShownAndSavedInASafeForm) {
  BoxRecorder boxes;
  Login();
  const std::string folder = dir.path() + "/收到的文件";
  g_user_record.FileSavePath = folder;
  CMessageView* view = OpenChat();
  ASSERT_NE(view, nullptr);
  CMessageEdit& t = view->Transcript();
  const struct Case {
    std::string sent;  // UTF-8, as the sender's client put it
    const char* kept;
  } cases[] = {
      {std::string("\xFF\xFE\x80") + "bad.txt", "___bad.txt"},
      {".bashrc", "_bashrc"},
      {"-rf --no-preserve-root", "_rf --no-preserve-root"},
      {std::string("\xE2\x80\xAE") + "txt.exe", "_txt.exe"},  // a right-to-left override in front
  };
  uint16_t message = 0x9D00;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept);
    ++message;
    Announce(message, c.sent, "contents");
    ASSERT_TRUE(PumpUiUntil([&] { return LinkOf(t, kLinkTransfer, message) >= 0; }, 10000));
    EXPECT_TRUE(t.ClickLinkAt(LinkOf(t, kLinkTransfer, message)));
    const std::string placed = folder + "/" + c.kept;
    ASSERT_TRUE(PumpUiUntil([&] { return PathExists(placed) && !view->HasLoadingAttachment(); }, 10000))
        << " tile " << TileName(message);
    EXPECT_EQ(testsupport::ReadFile(AnsiToUtf8(placed)), "contents");
    const std::vector<int> ids = RecordsOf(message);
    ASSERT_EQ(ids.size(), 1u);
    ViewMessageRecord r;
    ASSERT_TRUE(session->MessageStore().GetMediaRecord(ids[0], r));
    EXPECT_EQ(r.FileName, placed);
    const std::string tile = TileName(message);
    if (!tile.empty()) EXPECT_EQ(tile, placed);
  }
  // Nothing else reached the folder: no hidden file, none named as an option.
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(NativePath(folder))) {
    const std::string name = e.path().filename().string();
    EXPECT_NE(name[0], '.') << name;
    EXPECT_NE(name[0], '-') << name;
    ++files;
  }
  EXPECT_EQ(files, std::size(cases));

  // 另存为 proposes the safe form; what the user types is the user's.
  const std::string chosen = dir.path() + "/.bashrc";
  std::vector<FileDialogRequest> asked;
  SetFileDialogHandler([&](const FileDialogRequest& r) {
    asked.push_back(r);
    return std::vector<std::string>{chosen};
  });
  ++message;
  Announce(message, ".bashrc", "alias ls='ls -F'");
  ASSERT_TRUE(PumpUiUntil([&] { return LinkOf(t, kLinkSaveAs, message) >= 0; }, 10000));
  EXPECT_TRUE(t.ClickLinkAt(LinkOf(t, kLinkSaveAs, message)));
  ASSERT_TRUE(PumpUiUntil([&] { return !asked.empty(); }, 10000));
  EXPECT_EQ(asked[0].initialFile, "_bashrc");
  ASSERT_TRUE(PumpUiUntil([&] { return PathExists(chosen) && !view->HasLoadingAttachment(); }, 10000));
  EXPECT_EQ(testsupport::ReadFile(AnsiToUtf8(chosen)), "alias ls='ls -F'");
  for (const auto& b : boxes.boxes) ADD_FAILURE() << "box: " << b.text;
}

// A file larger than the 6 MiB limit (whatever its notice announced):
// accepted, it stops at the limit, the transcript says so and no file stays.
TEST_F(FileRecords, AFileOverTheLimitStopsAndIsToldSo) {
  BoxRecorder boxes;
  Login();
  const std::string folder = dir.path() + "/收到的文件";
  g_user_record.FileSavePath = folder;
  CMessageView* view = OpenChat();
  ASSERT_NE(view, nullptr);
  Announce(0x9C60, "big.iso", std::string(CAttachmentManage::kMaxDownloadBytes + 1, 'i'));
  CMessageEdit& t = view->Transcript();
  ASSERT_TRUE(PumpUiUntil([&] { return LinkOf(t, kLinkTransfer, 0x9C60) >= 0; }, 10000));
  EXPECT_TRUE(t.ClickLinkAt(LinkOf(t, kLinkTransfer, 0x9C60)));
  ASSERT_TRUE(PumpUiUntil([&] { return Text(*view).find("附件大小超过限制(6M)") != std::string::npos; },
                          20000))
      << Text(*view);
  EXPECT_FALSE(view->HasLoadingAttachment());
  EXPECT_FALSE(PathExists(folder + "/big.iso"));
  EXPECT_FALSE(PathExists(folder + "/5a17_9c60"));
  EXPECT_FALSE(PathExists(folder + "/5a17_9c60.part"));
  for (const auto& b : boxes.boxes) ADD_FAILURE() << "box: " << b.text;
  SavePicture(*CWnd::FromHandle(view->GetFrame()), "chat-window-file-over-limit");
}

// A (session, message) pair names a transfer for one sender at one time
// only: the development service starts its numbers again at every run, and
// any peer may give two files the same pair. A new offer under the pair of
// a file received before (in an earlier run, then from another sender) is a
// new file: offered with 接受 and 另存为, fetched into its own file; the
// earlier record still opens its own.
TEST_F(FileRecords, ANewOfferUnderAnEarlierFilesPairIsANewFile) {
  BoxRecorder boxes;
  Login();
  const std::string folder = dir.path() + "/收到的文件";
  g_user_record.FileSavePath = folder;
  const uint16_t message = 0x9C70;
  const struct {
    const char* from;
    const char* name;
    const char* body;
    bool restart;  // the program's transfers start again before the offer
  } offers[] = {
      {"10002", "first.txt", "the first file", false},
      {"10002", "second.txt", "the second file", true},
      {"10003", "third.txt", "the third file", false},
  };
  std::vector<std::string> placed;
  std::map<std::string, CMessageView*> windows;  // by sender
  windows["10002"] = Restart(nullptr);           // the desktop's opening watched
  for (const auto& o : offers) {
    SCOPED_TRACE(o.name);
    if (o.restart) {
      windows["10002"] = Restart(windows["10002"]);
      ASSERT_NE(windows["10002"], nullptr);
    }
    CMessageView* chat = OpenChatWith(o.from);
    ASSERT_NE(chat, nullptr);
    windows[o.from] = chat;
    const size_t before = RecordsOf(message).size();
    Announce(message, o.name, o.body, o.from);
    ASSERT_TRUE(PumpUiUntil([&] { return RecordsOf(message).size() == before + 1; }, 10000));
    const int id = RecordsOf(message).back();
    CMessageEdit& t = chat->Transcript();
    ASSERT_TRUE(PumpUiUntil([&] { return LinkOfRecord(t, kLinkTransfer, id) >= 0; }, 10000)) << Text(*chat);
    EXPECT_GE(LinkOfRecord(t, kLinkSaveAs, id), 0);
    EXPECT_LT(LinkOfRecord(t, kLinkOpenFile, id), 0);
    EXPECT_TRUE(t.ClickLinkAt(LinkOfRecord(t, kLinkTransfer, id)));
    const std::string path = folder + "/" + o.name;
    ASSERT_TRUE(PumpUiUntil([&] { return PathExists(path) && !chat->HasLoadingAttachment(); }, 10000)) << Text(*chat);
    EXPECT_EQ(testsupport::ReadFile(AnsiToUtf8(path)), o.body);
    placed.push_back(path);
    PumpUiEvents();
    // Each record keeps its own file, and its 打开 opens it.
    const std::vector<int> ids = RecordsOf(message);
    ASSERT_EQ(ids.size(), placed.size());
    opened.clear();
    for (size_t i = 0; i < ids.size(); ++i) {
      ViewMessageRecord r;
      ASSERT_TRUE(session->MessageStore().GetMediaRecord(ids[i], r));
      EXPECT_EQ(r.FileName, placed[i]) << i;
      EXPECT_EQ(r.Flag, kRecordFlagShown) << i;
      EXPECT_EQ(testsupport::ReadFile(AnsiToUtf8(placed[i])), offers[i].body) << i;
      CMessageEdit& shown = windows[offers[i].from]->Transcript();
      ASSERT_GE(LinkOfRecord(shown, kLinkOpenFile, ids[i]), 0) << i << " " << Text(*windows[offers[i].from]);
      EXPECT_TRUE(shown.ClickLinkAt(LinkOfRecord(shown, kLinkOpenFile, ids[i]))) << i;
    }
    EXPECT_EQ(opened, placed);
  }
  CMessageView* view = windows["10002"];
  for (const auto& b : boxes.boxes) ADD_FAILURE() << "box: " << b.text;
  SavePicture(*CWnd::FromHandle(view->GetFrame()), "chat-window-files-of-one-pair");
}
