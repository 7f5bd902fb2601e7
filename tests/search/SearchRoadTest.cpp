// The search roads through the real main window, logged in to the fake
// service, with the mouse: the criteria dialog's search, the results, "添加好友"
// (the add dialog in the results' place, in its own size, the results back
// where it stood), "上一步" (the criteria where the results were, whose
// search brings the results back), and the own contact card.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QTest>

#include "app/contacts/search/ContactDlgs.h"
#include "app/contacts/search/SearchDlgs.h"
#include "app/contacts/search/SearchFolder.h"
#include "app/contacts/search/UserInfoWnd.h"
#include "app/contacts/settings/SettingDlg.h"
#include "app/store/ConfigDB.h"
#include "app/session/Globals.h"
#include "app/session/Neighbours.h"
#include "app/session/ShellHelpers.h"
#include "app/ui/Controls.h"
#include "app/uikit/ListCtrl.h"
#include "tests/mainwnd/MainWndEnv.h"
#include "tests/mainwnd/ServiceSite.h"
#include "tests/mainwnd/UserInput.h"
#include "tests/support/xmpp/XmppTestSupport.h"

using namespace mainwndtest;

namespace {

CRect WindowRect(CWnd& w) {
  CRect rc;
  w.GetWindowRect(&rc);
  return rc;
}

// The window stands inside rc and holds every visible control whole.
void ExpectWhole(CWnd& dlg, const char* what) {
  const CRect outer = WindowRect(dlg);
  for (QWidget* child : dlg.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (!child->isVisible()) continue;
    const QRect g(child->mapToGlobal(QPoint(0, 0)), child->size());
    EXPECT_TRUE(g.left() >= outer.left && g.top() >= outer.top && g.right() < outer.right && g.bottom() < outer.bottom)
        << what << ": a control is cut off at " << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
  }
}

class SearchRoad : public MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    RegisterSearchFolder();
    TypeLogin("10001", "secret");
    ASSERT_TRUE(LoggedIn());
    ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));
  }
  void TearDown() override {
    MainWindow::TearDown();
    neighbours::Reset();
  }
  // The service's answer to the search: one user, with a question.
  void AnswerTheSearch() {
    g_xmpp_client.Parse(xmpptest::Xml(
        U8(u8"<iq type='result' id='search1' from='jud.mur'><query xmlns='jabber:iq:search'>"
           u8"<vCard jid='10003@mur'><NICKNAME>小绿</NICKNAME><SEX>0</SEX><AGE>22</AGE><REGION>11</REGION>"
           u8"<ICON>3</ICON><SUBSCRIBEHINT>我最喜欢的水果是什么？</SUBSCRIBEHINT></vCard></query></iq>")));
  }
  // The criteria dialog from the main window, its "查找" clicked.
  CSearchResultDlg* SearchFromTheMainWindow() {
    ModalScope hook([](CDialog& d) {
      if (auto* criteria = dynamic_cast<CSearchContact*>(&d)) {
        Click(criteria->GetDlgItem(IDOK));
        if (!criteria->IsEnded()) {
          ADD_FAILURE() << "查找 did not close the search dialog";
          criteria->EndDialog(IDCANCEL);
        }
      }
    });
    dlg->FindContact();
    CSearchResultDlg* results = ProgramSearchResults();
    if (!results || !results->IsVisible()) return nullptr;
    AnswerTheSearch();
    PumpUiUntil([&] { return results->List()->GetItemCount() == 1; }, 5000);
    return results;
  }
  void ClickRow(CSearchResultDlg& results, int row) {
    CListCtrl* list = results.List();
    CRect rc;
    ASSERT_TRUE(list->GetItemRect(row, &rc));
    QWidget* top = list->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {},
                      list->mapTo(top, QPoint(rc.CenterPoint().x, rc.CenterPoint().y)));
    ASSERT_EQ(list->GetSelectedCount(), 1u);
  }
};

TEST_F(SearchRoad, AnAddFromTheResultsTakesTheirPlaceAndGivesItBack) {
  BoxRecorder boxes;
  CSearchResultDlg* results = SearchFromTheMainWindow();
  ASSERT_NE(results, nullptr);
  ASSERT_EQ(results->List()->GetItemCount(), 1);
  results->MoveWindow(300, 120, WindowRect(*results).Width(), WindowRect(*results).Height());
  const CRect before = WindowRect(*results);
  ClickRow(*results, 0);
  EXPECT_TRUE(results->GetDlgItem(CSearchResultDlg::IDC_ADD)->IsWindowEnabled());

  bool shown = false;
  ModalScope hook([&](CDialog& d) {
    auto* add = dynamic_cast<CAddContactDlg*>(&d);
    if (!add) return;
    shown = true;
    PumpUiEvents();
    EXPECT_FALSE(results->IsWindowVisible()) << "the add dialog stands in the results' place";
    const CRect rc = WindowRect(*add);
    const CRect main = WindowRect(*dlg);
    EXPECT_NE(rc.Size(), main.Size()) << "its own size, not the main window's";
    EXPECT_GT(rc.Width(), 400);
    // Centred over where the results stood.
    EXPECT_LE(std::abs(rc.CenterPoint().x - before.CenterPoint().x), 1);
    EXPECT_LE(std::abs(rc.CenterPoint().y - before.CenterPoint().y), 1);
    ExpectWhole(*add, "add dialog");
    EXPECT_EQ(add->GetDlgItemTextString(CAddContactDlg::IDC_QUESTION), "我最喜欢的水果是什么？");
    SavePicture(*add, "search_road_add_contact");
    add->SetDlgItemText(CAddContactDlg::IDC_ANSWER, "苹果");
    Click(add->GetDlgItem(IDOK));
    if (!add->IsEnded()) {
      ADD_FAILURE() << "确定 did not close the add dialog";
      add->EndDialog(IDCANCEL);
    }
  });
  Click(results->GetDlgItem(CSearchResultDlg::IDC_ADD));
  ASSERT_TRUE(shown);
  EXPECT_TRUE(results->IsWindowVisible()) << "the results come back";
  EXPECT_EQ(WindowRect(*results), before) << "where they were";
  // The add went out: the contact is asked with the answer.
  EXPECT_TRUE(PumpUiUntil(
      [&] {
        for (const auto& st : site.xmpp.Stanzas("10001"))
          if (st.find("10003@mur") != std::string::npos && st.find("subscribe") != std::string::npos) return true;
        return false;
      },
      5000));
  // Activated again, the chosen row takes the keys.
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(results, &activate);
  EXPECT_TRUE(results->List()->hasFocus());
  for (const auto& b : boxes.boxes) ADD_FAILURE() << "box: " << b.text;
}

TEST_F(SearchRoad, CancellingTheAddBringsTheResultsBack) {
  CSearchResultDlg* results = SearchFromTheMainWindow();
  ASSERT_NE(results, nullptr);
  const CRect before = WindowRect(*results);
  ClickRow(*results, 0);
  ModalScope hook([&](CDialog& d) {
    if (auto* add = dynamic_cast<CAddContactDlg*>(&d)) {
      Click(add->GetDlgItem(IDCANCEL));
      if (!add->IsEnded()) {
        ADD_FAILURE() << "取消 did not close the add dialog";
        add->EndDialog(IDCANCEL);
      }
    }
  });
  Click(results->GetDlgItem(CSearchResultDlg::IDC_ADD));
  EXPECT_TRUE(results->IsWindowVisible());
  EXPECT_EQ(WindowRect(*results), before);
}

TEST_F(SearchRoad, AnAddDialogAlreadyOpenComesForwardAndTheResultsStay) {
  CSearchResultDlg* results = SearchFromTheMainWindow();
  ASSERT_NE(results, nullptr);
  ClickRow(*results, 0);
  // An add dialog opened elsewhere (a room member's "添加好友") runs while
  // the results are shown; "添加好友" in the results brings it forward.
  int opened = 0;
  {
    ModalScope hook([&](CDialog& d) {
      auto* add = dynamic_cast<CAddContactDlg*>(&d);
      if (!add) return;
      if (++opened > 1) {
        add->EndDialog(IDCANCEL);
        return;
      }
      results->activateWindow();
      Click(results->GetDlgItem(CSearchResultDlg::IDC_ADD));
      EXPECT_TRUE(PumpUiUntil([&] { return QApplication::activeWindow() == add; }, testsupport::kLongWaitMs))
          << "the running add dialog comes forward";
      EXPECT_TRUE(results->IsWindowVisible()) << "the results stay";
      Click(add->GetDlgItem(IDCANCEL));
    });
    EXPECT_EQ(AddContact("10004@mur", nullptr, 1), 0);
  }
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(results->IsWindowVisible());
  // With none running, "添加好友" opens one in the results' place again.
  ModalScope hook([&](CDialog& d) {
    if (auto* add = dynamic_cast<CAddContactDlg*>(&d)) {
      ++opened;
      EXPECT_FALSE(results->IsWindowVisible());
      Click(add->GetDlgItem(IDCANCEL));
    }
  });
  Click(results->GetDlgItem(CSearchResultDlg::IDC_ADD));
  EXPECT_EQ(opened, 2);
  EXPECT_TRUE(results->IsWindowVisible()) << "the results come back";
}

TEST_F(SearchRoad, BackShowsTheCriteriaWhereTheResultsWereAndTheirSearchBringsThemBack) {
  CSearchResultDlg* results = SearchFromTheMainWindow();
  ASSERT_NE(results, nullptr);
  results->MoveWindow(260, 90, WindowRect(*results).Width(), WindowRect(*results).Height());
  const CRect at = WindowRect(*results);
  CWnd* back = results->GetDlgItem(CSearchResultDlg::IDC_BACK);
  ASSERT_TRUE(back->IsWindowEnabled());
  Click(back);
  EXPECT_FALSE(results->IsWindowVisible());
  // The criteria dialog, modeless, where the results were.
  CSearchContact* criteria = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* c = dynamic_cast<CSearchContact*>(w); c && c->isVisible()) criteria = c;
  ASSERT_NE(criteria, nullptr) << "上一步 shows the search dialog";
  // Centred on the same point (to the pixel that halving an odd size loses).
  EXPECT_LE(std::abs(WindowRect(*criteria).CenterPoint().x - at.CenterPoint().x), 1);
  EXPECT_LE(std::abs(WindowRect(*criteria).CenterPoint().y - at.CenterPoint().y), 1);
  SavePicture(*criteria, "search_road_back");
  // Its search shows the results again in its place, emptied for the answer.
  Click(criteria->GetDlgItem(IDOK));
  EXPECT_FALSE(criteria->IsWindowVisible());
  ASSERT_TRUE(results->IsWindowVisible());
  EXPECT_EQ(WindowRect(*results).CenterPoint(), at.CenterPoint());
  EXPECT_EQ(results->List()->GetItemCount(), 0);
  AnswerTheSearch();
  EXPECT_TRUE(PumpUiUntil([&] { return results->List()->GetItemCount() == 1; }, testsupport::kLongWaitMs));
}

TEST_F(SearchRoad, TheOwnCardShowsTheSignatureAsItsMood) {
  ASSERT_EQ(g_user_record.Sign, "a&b <今天>");
  dlg->ShowContactCard(g_jid.Partial(), nullptr, 0);
  UserInfoWnd* card = nullptr;
  ASSERT_TRUE(PumpUiUntil(
      [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* c = dynamic_cast<UserInfoWnd*>(w); c && c->isVisible() && !c->Jid().empty()) card = c;
        return card != nullptr;
      },
      5000));
  PumpUiEvents();
  const QImage shot = SavePicture(*card, "search_road_own_card");
  // The row below the five rows ("近况：" and the signature) holds text:
  // dark pixels between the left margin and the middle of the card.
  const int top = 15 + 5 * 17, bottom = top + 17;
  int dark = 0;
  for (int y = top; y < bottom && y < shot.height(); ++y)
    for (int x = 20; x < shot.width() / 2; ++x)
      if (qGray(shot.pixel(x, y)) < 100) ++dark;
  EXPECT_GT(dark, 20) << "the mood line is drawn, not left blank";
}


// A contact on a gateway who carries the user's digits (10001@qq.mur for
// the user 10001) is somebody else: his card is a contact's card (a click
// on his picture opens no settings), and his vCard leaves the user's own
// nickname, photo key and stored row alone.
TEST_F(SearchRoad, AGatewayContactWithTheUsersDigitsIsNotTheUser) {
  BoxRecorder boxes;
  UserInfoWnd* card = nullptr;
  const auto shownCard = [&] {
    card = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* c = dynamic_cast<UserInfoWnd*>(w); c && c->isVisible() && !c->Jid().empty()) card = c;
    return card != nullptr;
  };
  ASSERT_EQ(g_user_record.Nick, "小明");
  const int picKey = g_user_record.PicKey;
  dlg->ShowContactCard("10001@qq.mur", nullptr, 0);
  g_xmpp_client.Parse(xmpptest::Xml(
      U8(u8"<iq type='result' id='gw1' from='10001@qq.mur'><vCard xmlns='vcard-temp'>"
         u8"<NICKNAME>QQ的他</NICKNAME><ICON>5</ICON><PIC ignore='0'>77</PIC></vCard></iq>")));
  ASSERT_TRUE(PumpUiUntil(shownCard, 5000));
  EXPECT_EQ(card->Jid(), "10001@qq.mur");
  int settings = 0;
  {
    ModalScope hook([&](CDialog& d) {
      if (dynamic_cast<CSettingDlg*>(&d)) ++settings;
      d.EndDialog(IDCANCEL);
    });
    card->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 25));
    PumpUiEvents();
  }
  EXPECT_EQ(settings, 0) << "his picture opened the user's settings";
  EXPECT_EQ(g_user_record.Nick, "小明");
  EXPECT_EQ(g_user_record.PicKey, picKey);
  EXPECT_EQ(dlg->GetTopPanel()->GetNickName(), "小明");
  CConfigDB config;
  ASSERT_TRUE(config.Open("10001"));
  ContactInfo stored;
  config.LoadContact("10001", stored);
  EXPECT_NE(stored.Nick, "QQ的他");
  EXPECT_NE(stored.PicKey, 77);
  config.Close();
  // The user's own card still opens the settings from its picture.
  dlg->ShowContactCard(g_jid.Partial(), nullptr, 0);
  ASSERT_TRUE(PumpUiUntil([&] { return shownCard() && card->Jid() != "10001@qq.mur"; }, 5000));
  ModalScope hook([&](CDialog& d) {
    if (dynamic_cast<CSettingDlg*>(&d)) ++settings;
    d.EndDialog(IDCANCEL);
  });
  card->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 25));
  PumpUiEvents();
  EXPECT_EQ(settings, 1);
}
}  // namespace

// An exact search for a number nobody has: the service's refusal is told
// ("你查找的用户不存在"), not an empty list without a word.
TEST_F(SearchRoad, AnUnknownNumberIsSaidToBeUnknown) {
  BoxRecorder boxes;
  ModalScope hook([](CDialog& d) {
    auto* criteria = dynamic_cast<CSearchContact*>(&d);
    if (!criteria) return;
    Click(criteria->GetDlgItem(CSearchContact::IDC_BY_NUMBER));
    criteria->SetDlgItemText(CSearchContact::IDC_NUMBER, "99999");
    Click(criteria->GetDlgItem(IDOK));
    if (!criteria->IsEnded()) {
      ADD_FAILURE() << "查找 did not close the search dialog";
      criteria->EndDialog(IDCANCEL);
    }
  });
  dlg->FindContact();
  ASSERT_TRUE(PumpUiUntil([&] { return !boxes.boxes.empty(); }, 5000)) << "no word about the unknown number";
  EXPECT_EQ(boxes.boxes[0].text, "你查找的用户不存在");
  CSearchResultDlg* results = ProgramSearchResults();
  ASSERT_NE(results, nullptr);
  EXPECT_EQ(results->List()->GetItemCount(), 0);
}
