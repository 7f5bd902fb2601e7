// The receive road of the session with recording chat windows and a
// recording main window, without a window system: a message for a visible,
// a hidden and an absent window, service notices, multi-recipient sets,
// prompts by the settings, voice messages, the unread records of an earlier
// session, and the location client's calls from its own threads.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "app/session/Globals.h"
#include "app/session/MediaLibraries.h"
#include "app/store/RecordDB.h"
#include "outside/vuzozadu/Vuzozadu.h"
#include "platform/Clock.h"
#include "platform/QueueDispatcher.h"
#include "xmpp/XMPPTypes.h"
#include "tests/session/SessionFixture.h"
#include "tests/support/MediaHostDouble.h"

namespace {

class SessionReceive : public sessiontest::SessionTest {
 protected:
  // A prompt sound file in the temporary folder.
  std::string Wave(const std::string& name) {
    const std::string path = dir.path() + "/" + name;
    std::ofstream(path) << "RIFF";
    return path;
  }
};

using sessiontest::RecordingView;

}  // namespace

TEST_F(SessionReceive, VisibleHiddenAndAbsentWindows) {
  RecordingView visible, hidden;
  visible.shown = true;
  session->WindowList()->Add(CJabberID("30001@mur/win"), &visible, kRegistryChat);
  session->WindowList()->Add(CJabberID("30002@mur/win"), &hidden, kRegistryChat);
  Message("30001@mur/win", "one");
  EXPECT_EQ(visible.calls, std::vector<std::string>{"add one"});
  EXPECT_EQ(session->Pending().GetCount(), 0);
  Message("30002@mur/win", "two");
  EXPECT_EQ(hidden.calls, std::vector<std::string>{"add two"});
  EXPECT_EQ(session->Pending().GetCount(), 0);
  Message("30003@mur/win", "three");
  EXPECT_EQ(session->Pending().GetCount(), 1);
  EXPECT_EQ(session->Pending().GetJidAt(0).Partial(), "30003@mur");
  // Opening the pending conversation makes its window (kind 1, own peer).
  EXPECT_EQ(session->OpenInfoCenter(static_cast<const CJabberID*>(nullptr)), 1);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]->viewKind, kViewSingle);
  EXPECT_EQ(made[0]->calls.back(), "peer 10001@mur/win");
  EXPECT_EQ(session->Pending().GetCount(), 0);
  EXPECT_EQ(session->OpenInfoCenter(static_cast<const CJabberID*>(nullptr)), 0);
}

TEST_F(SessionReceive, ServiceNoticesAreNeverMergedAndGroupsReuseTheirWindow) {
  session->OnMessage(ReceivedMessage{.from = "mur", .subtype = IKS_TYPE_CHAT, .body = "a"});
  session->OnMessage(ReceivedMessage{.from = "mur", .subtype = IKS_TYPE_CHAT, .body = "b"});
  EXPECT_EQ(session->Pending().GetCount(), 2);
  EXPECT_EQ(session->Pending().GetTypeAt(0), kRegistryService);
  session->Pending().Clear();

  Message("30001@mur/win", "hi all", "30002@mur;30003@mur");
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]->viewKind, kViewGroup);
  // The same people in another order reach the same window.
  Message("30003@mur/win", "again", "30002@mur;30001@mur");
  EXPECT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]->calls.back(), "add again");
}

TEST_F(SessionReceive, PromptSoundDebounce) {
  ScopedTestClock clock(100000);
  g_user_record.MsgPrompt = Wave("default.wav");
  Message("30001@mur/win", "1");
  clock.Advance(500);
  Message("30001@mur/win", "2");
  EXPECT_EQ(sounds.size(), 1u);  // within 1000 ms: one sound
  clock.Advance(1001);
  Message("30001@mur/win", "3");
  EXPECT_EQ(sounds.size(), 2u);
}

TEST_F(SessionReceive, LocationCallsFromForeignThreadsRunOnTheUiThreadInOrder) {
  NevaroListener* listener = session->GetNevaroListener();
  std::thread t([&] {
    listener->OnLogin();
    for (int i = 0; i < 50; ++i) listener->OnNewBlog(std::to_string(i).c_str(), "1");
    listener->OnNewBlogEnd();
  });
  t.join();
  // Nothing ran on the foreign thread: it all waits for the UI thread.
  EXPECT_FALSE(session->NevaroLoggedIn());
  EXPECT_EQ(posted.size(), 52u);
  RunPosted();
  EXPECT_TRUE(session->NevaroLoggedIn());
  // After the detach nothing more reaches the session.
  session->Detach();
  std::thread late([&] { listener->OnLocation("1", "2"); });
  late.join();
  RunPosted();
  int x = 0, y = 0;
  EXPECT_EQ(g_xmpp_client.GetNevaroLocation(x, y), 0);
}

TEST_F(SessionReceive, RoadsByTypeWindowAndPromptSettings) {
  ScopedTestClock clock(100000);
  g_user_record.SoundPrompt = 1;
  g_user_record.MsgPrompt = Wave("msg.wav");
  g_user_record.SysMsgPrompt = Wave("sys.wav");
  enum Window { kNone, kHidden, kVisible };
  const int chat = kRecordTypeChat, notice = kRecordTypeSystem;
  struct Case {
    int type;  // a contact's chat, or a service notice
    Window window;
    int prompt, subPrompt;  // MsgPromptType, SubMsgPromptType
    int pending;            // entries left in the pending list
    int added;              // records the registered window got
    bool blink, popup;
    int opened;             // windows the road made
  } cases[] = {
      {chat, kVisible, 1, 0, 0, 1, false, false, 0},
      {chat, kHidden, 1, 0, 0, 1, true, false, 0},
      {chat, kNone, 1, 0, 1, 0, true, false, 0},
      {chat, kNone, 1, 1, 1, 0, false, false, 0},
      {chat, kNone, 1, 2, 1, 0, false, true, 0},
      {chat, kNone, 1, 3, 1, 0, false, true, 0},
      {chat, kNone, 0, 2, 0, 0, false, false, 1},   // opened at once
      {chat, kHidden, 0, 2, 0, 1, false, false, 0},  // nothing waits: nothing opens
      // A notice is never added to a chat window: it waits in its own entry.
      {notice, kVisible, 1, 0, 1, 0, true, false, 0},
      {notice, kNone, 1, 2, 1, 0, false, true, 0},
      {notice, kNone, 0, 0, 0, 0, false, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " window " << c.window << " prompt " << c.prompt
                                    << "/" << c.subPrompt);
    clock.Advance(2000);
    g_user_record.MsgPromptType = c.prompt;
    g_user_record.SubMsgPromptType = c.subPrompt;
    RecordingView window;
    window.shown = c.window == kVisible;
    if (c.window != kNone) session->WindowList()->Add(CJabberID("30001@mur/win"), &window, kRegistryChat);
    const size_t sounded = sounds.size();
    session->OnMessage(
        ReceivedMessage{.from = "30001@mur/win", .subtype = IKS_TYPE_CHAT, .body = "hi", .systemInvite = c.type == notice});
    EXPECT_EQ(session->Pending().GetCount(), c.pending);
    EXPECT_EQ(window.calls.size(), size_t(c.added));
    EXPECT_EQ(!main.Lines("tray-flash").empty(), c.blink);
    EXPECT_EQ(!main.Lines("popup").empty(), c.popup);
    EXPECT_EQ(made.size(), size_t(c.opened));
    if (c.opened) {
      EXPECT_EQ(made[0]->viewKind, c.type == notice ? kViewService : kViewSingle);
    }
    // One prompt sound, the system one for a notice.
    ASSERT_EQ(sounds.size(), sounded + 1);
    EXPECT_NE(sounds.back().find(c.type == notice ? "sys.wav" : "msg.wav"), std::string::npos);
    // Clean for the next case.
    session->WindowList()->RemoveWindow(&window);
    session->Pending().Clear();
    main.log.clear();
    made.clear();
  }
}

TEST_F(SessionReceive, VoicePlaysAtOnceOrWaitsInTheQueue) {
  ScopedTestClock clock(100000);
  g_user_record.SoundPrompt = 1;
  g_user_record.MsgPrompt = Wave("msg.wav");
  g_user_record.AutoPlay = 1;
  unsigned short next = 1;
  auto voice = [&] {
    session->OnExtern(ReceivedMedia{.from = "30001@mur/win", .subtype = IKS_TYPE_CHAT, .type = 'a', .session = 77,
                                    .message = next++, .key = "k", .host = "127.0.0.1"});
    std::vector<int> ids;
    session->MessageStore().FindBySessionMessage(77, static_cast<unsigned short>(next - 1), ids);
    return ids.empty() ? -1 : ids[0];
  };
  auto flag = [&](int id) {
    int f = -1;
    session->MessageStore().GetFlag(id, f);
    return f;
  };
  // The play manager learns where each one is fetched from.
  CNetPlayManage play;
  auto media = std::make_unique<testsupport::MediaHostDouble>();
  media->play = &play;
  // Nothing plays: the first one plays at once, in the own window, silently.
  const int first = voice();
  media.reset();
  uint32_t sessionId = 0;
  uint16_t message = 0;
  ASSERT_EQ(play.GetTaskInfo(1, &sessionId, &message, nullptr), 1);
  EXPECT_EQ(sessionId, 77u);
  EXPECT_EQ(message, 1u);
  ASSERT_GT(first, 0);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]->viewKind, kViewOwn);
  EXPECT_EQ(made[0]->calls.back(), "play " + std::to_string(first));
  EXPECT_EQ(flag(first), 3);
  EXPECT_TRUE(sounds.empty());
  EXPECT_TRUE(session->Voice().Waiting().empty());
  // While it plays the next ones wait, first in first out.
  session->Voice().Take(reinterpret_cast<HWND>(1));
  const int second = voice(), third = voice();
  EXPECT_EQ(session->Voice().Waiting(), (std::vector<int>{second, third}));
  EXPECT_EQ(flag(second), 2);
  session->PlayNextQueuedAudio();  // still busy: nothing
  EXPECT_EQ(session->Voice().Waiting().size(), 2u);
  session->Voice().Free();
  session->PlayNextQueuedAudio();
  EXPECT_EQ(made[0]->calls.back(), "play " + std::to_string(second));
  EXPECT_EQ(flag(second), 3);
  EXPECT_EQ(session->Voice().Waiting(), std::vector<int>{third});
  EXPECT_EQ(made.size(), 1u);  // the own window is reused
  // Automatic playback off: it waits and the prompt sounds.
  g_user_record.AutoPlay = 0;
  clock.Advance(2000);
  const int fourth = voice();
  EXPECT_EQ(session->Voice().Waiting(), (std::vector<int>{third, fourth}));
  EXPECT_EQ(sounds.size(), 1u);
  // The channel free again while it is off: nothing plays by itself, and
  // what waited is left to the user's 播放.
  session->PlayNextQueuedAudio();
  EXPECT_EQ(made[0]->calls.back(), "play " + std::to_string(second));
  EXPECT_EQ(flag(third), 2);
  EXPECT_EQ(flag(fourth), 2);
  EXPECT_TRUE(session->Voice().Waiting().empty());
  session->Voice().Queue(third);
  // The settings turn it off (through the main window): what waits is
  // dropped.
  session->Voice().ClearWaiting();
  EXPECT_TRUE(session->Voice().Waiting().empty());
}

TEST_F(SessionReceive, UnreadRecordsComeBackChatsFirstInTheirOrder) {
  auto chat = [&](const char* body, int flag) {
    ChatMessageRecord r;
    r.Sender = CJabberID("30001@mur/win");
    r.Receiver = g_jid;
    r.Type = kRecordTypeChat;
    r.Flag = kRecordFlagNew;
    r.SubType = kChatSubTypeText;
    r.Message = body;
    session->MessageStore().AddRecord(r, 1);
    session->MessageStore().SetFlag(r.ID, flag);
    return r.ID;
  };
  auto media = [&](unsigned short message) {
    ViewMessageRecord r;
    r.Sender = CJabberID("30001@mur/win");
    r.Receiver = g_jid;
    r.Type = kRecordTypeMedia;
    r.Flag = kRecordFlagNew;
    r.SubType = kMediaAttachment;
    r.MessageID = message;
    r.Message = "file.txt";
    session->MessageStore().AddMediaRecord(r, 1);
    session->MessageStore().SetFlag(r.ID, kRecordFlagNew);
    return r.ID;
  };
  chat("a", 2);
  const int m1 = media(1);
  chat("b", 2);
  chat("read", 4);
  const int m2 = media(2);
  chat("c", 2);
  auto rows = [] {
    CRecordDB db;
    std::vector<int> ids;
    if (db.Open("10001", nullptr)) db.ListByFlagType(ids, kRecordFlagNew, kRecordTypeChat);
    return ids.size();
  };
  const size_t before = rows();
  RecordingView window;
  session->WindowList()->Add(CJabberID("30001@mur/win"), &window, kRegistryChat);
  session->OnRosterLoaded();
  EXPECT_EQ(window.calls, (std::vector<std::string>{"add a", "add b", "add c", "update " + std::to_string(m1),
                                                   "update " + std::to_string(m2)}));
  // Delivered again, not stored again.
  EXPECT_EQ(rows(), before);
  session->WindowList()->RemoveWindow(&window);
}

// What the XMPP client tells its host window reaches the session on a handle
// of its own: the stanzas go to the inbox, the other events become what the
// frame shows, each behind the stanzas that came before it.
TEST_F(SessionReceive, TheClientsEventsBecomeWhatTheFrameShows) {
  QueueDispatcher loop;
  session->Detach();
  session->Attach(&loop, [this](std::function<void()> task) { posted.push_back(std::move(task)); });
  const HWND client = session->ClientHandle();
  ASSERT_NE(client, nullptr);
  const struct {
    XMPPNotifyCode code;
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {NotifyFatalError, "登录验证失败", {"client-failed 登录验证失败"}},
      {NotifyAllocHttpError, "", {std::string("unreachable ") + kAllocFailedText}},
      {NotifyAllocHttpError, "allocation: HTTP 502", {"unreachable allocation: HTTP 502"}},
      {NotifyWarning, "warn", {"box warn"}},
      {NotifyConnectionLost, "lost", {"lost lost"}},
      {NotifyConnectionLost, "", {"lost "}},
      {NotifyPollTimeout, nullptr, {std::string("lost ") + kConnectionLostText}},
      {NotifyRegistered, nullptr, {"box 注册成功"}},
      {NotifyClosed, nullptr, {"closed"}},
      {NotifyConnected, nullptr, {}},
      {NotifyRegisterError, "taken", {}},
  };
  for (const auto& c : cases) {
    main.log.clear();
    ::SendMessage(client, WM_XMPP_NOTIFY, WPARAM(c.code), reinterpret_cast<LPARAM>(c.text));
    RunPosted();
    EXPECT_EQ(main.log, c.lines) << int(c.code);
  }
  // An event after a stanza waits for the stanza's slice.
  main.log.clear();
  ::SendMessage(client, WM_XMPP_NOTIFY, NotifyStanza, reinterpret_cast<LPARAM>(iks_new("message")));
  ::SendMessage(client, WM_XMPP_NOTIFY, NotifyWarning, reinterpret_cast<LPARAM>("after"));
  EXPECT_TRUE(main.log.empty());
  RunPosted();
  EXPECT_EQ(main.log, (std::vector<std::string>{"box after"}));
  // The polling transport's wait query is answered "attended".
  EXPECT_EQ(::SendMessage(client, WM_XMPP_WAITQUERY, 0, 0), 0);
  // Without a post of the test's, the later work runs on the session's own
  // handle, in the loop; what is still queued when it detaches is dropped.
  session->Detach();
  session->Attach(&loop);
  const HWND own = session->ClientHandle();
  ASSERT_NE(own, nullptr);
  const auto drain = [&] {
    while (loop.PumpPending() > 0) {
    }
  };
  for (const char* text : {"queued", "dropped"}) {
    main.log.clear();
    ::SendMessage(own, WM_XMPP_NOTIFY, NotifyStanza, reinterpret_cast<LPARAM>(iks_new("message")));
    ::SendMessage(own, WM_XMPP_NOTIFY, NotifyWarning, reinterpret_cast<LPARAM>(text));
    EXPECT_TRUE(main.log.empty());
    if (std::string(text) == "dropped") session->Detach();
    drain();
    EXPECT_EQ(main.log, std::string(text) == "queued" ? std::vector<std::string>{"box queued"}
                                                      : std::vector<std::string>{});
  }
  // Detached, the handle is dead: what the client still posts is dropped.
  EXPECT_FALSE(::IsWindow(own));
  session->Detach();
  EXPECT_FALSE(::IsWindow(client));
  EXPECT_EQ(session->ClientHandle(), nullptr);
  iks* late = iks_new("message");
  EXPECT_FALSE(::PostMessage(client, WM_XMPP_NOTIFY, NotifyStanza, reinterpret_cast<LPARAM>(late),
                             [late] { iks_delete(late); }));
}
