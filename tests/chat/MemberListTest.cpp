// The participants pane of a multi-recipient conversation.
#include <gtest/gtest.h>

#include "app/chat/ChatLogic.h"
#include "app/chat/MemberList.h"
#include "app/session/MessageViewList.h"
#include "app/session/Neighbours.h"
#include "app/ui/Menu.h"
#include "app/ui/UiRuntime.h"
#include "tests/chat/ChatTestEnv.h"
#include "tests/support/ChatHostDouble.h"

using namespace chattest;

namespace {

// Each row feeds MemberPictureFor one combination of roster membership, face, show and picture
// key. The offline row keeps key 9 yet expects no photo, so a key alone is not enough.
TEST(MemberListLogicTest, PictureAndMenuTables) {
  struct Case {
    const char* name;
    bool inRoster;
    int face, show, picKey;
    int expectFace, overlay;
    bool photo;
  };
  const Case cases[] = {
      {"not in the roster", false, 7, 1, 9, 0, -1, false},
      {"offline: last face, no photo", true, 7, 0, 9, 24, -1, false},
      {"online with a photo", true, 7, 1, 9, 7, -1, true},
      {"away", true, 7, 3, 0, 7, 0, false},
      {"extended away", true, 7, 4, 0, 7, 0, false},
      {"busy", true, 7, 5, 0, 7, 1, false},
      {"face out of range", true, 40, 1, 0, 0, -1, false},
      {"negative face", true, -2, 1, 0, 0, -1, false},
  };
  for (const Case& c : cases) {
    // The fourth argument, 25, bounds the face index: faces 40 and -2 both fall back to 0, while
    // the offline row expects 24, the highest index below it.
    const MemberPicture p = MemberPictureFor(c.inRoster, c.face, c.show, 25, c.picKey);
    EXPECT_EQ(p.face, c.expectFace) << c.name;
    EXPECT_EQ(p.overlay, c.overlay) << c.name;
    EXPECT_EQ(p.photo, c.photo) << c.name;
  }
  EXPECT_TRUE(MemberCardEnabled(CJabberID("20002@mur")));
  EXPECT_FALSE(MemberCardEnabled(CJabberID("bob@msn.mur")));
}

// Only GetFrame and IsShown matter here; the other overrides are empty because the test watches
// the frame's messages, not the view calls.
class FakeView final : public IMessageView {
 public:
  HWND GetFrame() override { return frame.GetSafeHwnd(); }
  bool IsShown() override { return true; }
  void OpenConversation(const CJabberID&) override {}
  void SetPeer(const CJabberID&) override {}
  void AddHistoryItem(const ChatMessageRecord&) override {}
  void UpdateHistoryItem(const ViewMessageRecord&) override {}
  void UpdateMediaItem(const ViewMessageRecord&) override {}
  int AddRecipient(const CJabberID&) override { return 1; }
  void ClearRecipients() override {}
  void UpdateRecipientText() override {}
  void RedrawPeerStatus() override {}
  void AddRoomMember(const std::string&, int, int) override {}
  void RemoveRoomMember(const std::string&) override {}
  void PlayAudio(int) override {}
  void SetAudioBusy(int) override {}
  struct Frame : CWnd {
    Frame() { CreateEx(0, "frame", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0); }
    // Destroying the window here, while the override and the vector still exist, lets messages
    // sent during destruction reach them.
    ~Frame() override { DestroyWindow(); }
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
      // Records just the wParam of this message, then passes everything on to CWnd so normal
      // window handling continues.
      if (msg == WM_USER + 110) shows.push_back(int(w));
      return CWnd::WindowProc(msg, w, l);
    }
    std::vector<int> shows;
  } frame;
};

TEST(MemberListTest, FillsOnceAndActsOnTheSelectedMember) {
  RecorderWnd host;
  CMemberList list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | TVS_NOHSCROLL, CRect(0, 0, 110, 200), &host, IDC_MEMBER_TREE));
  list.Init();
  list.Fill(CJabberID("20002@mur"));
  // Repeating an ID must not add a row: three Fill calls leave two members.
  list.Fill(CJabberID("20002@mur"));
  list.Fill(CJabberID("bob@msn.mur"));
  EXPECT_EQ(list.GetCount(), 2u);
  CJabberID out;
  // Lookup numbers start at 1000 and follow fill order, so with two members 1002 is one past the
  // end and yields 0.
  ASSERT_EQ(list.FindMember(1000, out), 1);
  EXPECT_EQ(out.Full(), "20002@mur");
  ASSERT_EQ(list.FindMember(1001, out), 1);
  EXPECT_EQ(out.Full(), "bob@msn.mur");
  EXPECT_EQ(list.FindMember(1002, out), 0);
  // The card is grayed for the other network's member.
  HTREEITEM second = list.GetNextItem(list.GetRootItem(), TVGN_NEXT);
  RECT rc;
  ASSERT_TRUE(list.GetRowRect(second, &rc, TRUE));
  bool grayed = false;
  // The handler replaces user input: it reads the menu state while the request is live, and its
  // return value acts as the chosen command.
  SetPopupMenuHandler([&](const PopupMenuRequest& r) {
    grayed = (r.menu->GetMenuState(ID_MEMBER_CARD, MF_BYCOMMAND) & MF_GRAYED) != 0;
    return ID_MEMBER_HISTORY;
  });
  std::vector<std::string> opened;
  testsupport::ChatHostDouble chat;
  chat.openHistory = [&](const CJabberID& j) { opened.push_back(j.Full()); };
  EXPECT_TRUE(list.OpenMenuAt(CPoint(rc.left + 2, rc.top + 2)));
  SetPopupMenuHandler(nullptr);
  EXPECT_TRUE(grayed);
  EXPECT_EQ(opened, std::vector<std::string>{"bob@msn.mur"});
  // With two rows in a 200-pixel pane, y = 190 falls below both, so no menu opens.
  EXPECT_FALSE(list.OpenMenuAt(CPoint(5, 190)));
  // "悄悄话" raises the open window instead of creating a second one.
  FakeView view;
  chat.windows.Add(CJabberID("20002@mur"), &view, kRegistryChat);
  int created = 0;
  neighbours::SetChatWindowFactory([&](const CJabberID&, int, int, int, CWnd*) -> IMessageView* {
    ++created;
    return nullptr;
  });
  // RunCommand works on the selection, and the root item is the member whose window was registered
  // above.
  list.SelectItem(list.GetRootItem());
  list.RunCommand(ID_MEMBER_PRIVATE);
  // The show message is awaited by pumping; if it never comes, the wait ends and the comparison
  // below fails.
  PumpUiUntil([&] { return !view.frame.shows.empty(); }, 2000);
  EXPECT_EQ(created, 0);
  EXPECT_EQ(view.frame.shows, std::vector<int>{1});
  // The factory captures a local by reference, so it must be removed before the test returns.
  neighbours::SetChatWindowFactory(nullptr);
}

}  // namespace
