// The contact picker: ticking up to its limit with real clicks, the order of
// the ticks, groups that only open and close, cancelling, and its picture.
#include <gtest/gtest.h>

#include <QDir>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolTip>

#include "app/contacts/ContactPicker.h"
#include "app/ui/Services.h"
#include "app/ui/UiRuntime.h"
#include "tests/roster/RosterTestUtil.h"

namespace {

using rostertest::TempDir;
using rostertest::TestClient;
using rostertest::U8;

// Runs the contact picker as a real modal dialog and checks it from inside its own run. Each test
// builds a CContactListDlg over the fixture's roster, installs a hook through ModalScope, then
// calls DoModal. The hook does the clicking and checking while the dialog is up and must call
// EndDialog, whose code DoModal returns. Ticks can then be read from the dialog object. The hooks
// capture locals by reference, so the scope's destructor clears the hook before those locals go.
struct ModalScope {
  explicit ModalScope(ModalHook hook) { SetModalHook(std::move(hook)); }
  ~ModalScope() { SetModalHook(nullptr); }
};

// Five contacts in two groups: 同事 holds four, one more than the limit of 3 used below, so a single
// group is enough to reach the refusal.
class PickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The download is started first; the stanza fed next plays the service's answer to it.
    ASSERT_EQ(client.roster.DownloadRoster(dir.path().c_str()), 1);
    client.Feed(U8(u8"<iq type='result' id='rosterinit'><query xmlns='jabber:iq:roster'>"
                   u8"<item jid='a@mur' name='甲' subscription='both'><group>同事</group></item>"
                   u8"<item jid='b@mur' name='乙' subscription='both'><group>同事</group></item>"
                   u8"<item jid='c@mur' name='丙' subscription='both'><group>同事</group></item>"
                   u8"<item jid='d@mur' name='丁' subscription='both'><group>同事</group></item>"
                   u8"<item jid='e@mur' name='戊' subscription='both'><group>家人</group></item>"
                   u8"</query></iq>"));
    client.Feed("<presence from='b@mur/win'/>");
    DialogSkin().Load("Interface\\Dialog.ini");
    // Records each message text and answers IDOK at once, so no box waits for a user in the middle
    // of a test.
    SetMessageBoxHandler([this](const MessageBoxRequest& r) {
      boxes.push_back(r.text);
      return IDOK;
    });
  }
  // The handler captured this fixture, so it must not stay installed after the fixture is gone.
  void TearDown() override { SetMessageBoxHandler(nullptr); }
  // Goes from address to roster index to id; the id is what the tree's lines carry as data and
  // what the dialog returns.
  DWORD IdOf(const char* jid) { return client.roster.GetID(client.roster.Find(jid, 0)); }

  TempDir dir;
  TestClient client;
  std::vector<std::string> boxes;
};

TEST_F(PickerTest, TicksUpToTheLimitInOrderAndGroupsOnlyOpen) {
  CContactListDlg dlg(&client.roster, 3, nullptr);
  ModalScope hook([&](CDialog& d) {
    auto& picker = static_cast<CContactListDlg&>(d);
    CTagTreeWnd* tree = picker.Tree();
    ASSERT_NE(tree, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    QWindow* win = picker.windowHandle();
    // The line's rectangle is read anew for each click, because opening or closing a group moves
    // the lines below it. The point is mapped to the picker because the click is sent to the
    // picker's native window, not to the tree.
    auto click = [&](HTREEITEM line) {
      CRect rc;
      tree->GetItemRect(line, &rc, TRUE);
      QTest::mouseClick(win, Qt::LeftButton, {}, tree->mapTo(&picker, QPoint(rc.left + 8, rc.top + rc.Height() / 2)));
    };
    HTREEITEM colleagues = tree->GetNextSiblingItem(tree->GetRootItem());  // 家人 (BC D2) sorts first
    click(colleagues);
    EXPECT_TRUE(tree->GetItemState(colleagues, TVIS_EXPANDED));
    EXPECT_EQ(tree->GetSelectedCount(), 0) << "a group only opens";
    // With a limit of 3, c, a and b are ticked and d is refused. Comparing the whole list of boxes
    // below also proves that the first three raised none.
    for (const char* jid : {"c@mur", "a@mur", "b@mur", "d@mur"})
      click(tree->Model().FindItemByData(nullptr, IdOf(jid)));
    EXPECT_EQ(boxes, std::vector<std::string>{"选中联系人数目超过限制"});
    EXPECT_EQ(tree->GetSelectedCount(), 3);
    // Unticking one lets another in.
    click(tree->Model().FindItemByData(nullptr, IdOf("a@mur")));
    // d joins at the end and does not take the place a left: c, a, b becomes c, b, then c, b, d.
    click(tree->Model().FindItemByData(nullptr, IdOf("d@mur")));
    EXPECT_EQ(tree->GetSelectedCount(), 3);
    // Ticks stay while the group closes and opens.
    click(colleagues);
    // The first click closed the group and this one opens it again, so the picture shows the
    // ticked lines.
    click(colleagues);
    PumpUiEvents();
    const std::string samples = UI_SAMPLE_DIR;
    QDir().mkpath(QString::fromStdString(samples));
    EXPECT_TRUE(picker.grab().save(QString::fromStdString(samples + "/contact_picker.png"), "PNG"));
    picker.EndDialog(IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // Asserted, not just expected, because the next lines read positions 0 to 2.
  ASSERT_EQ(dlg.GetSelectedCount(), 3);
  EXPECT_EQ(dlg.GetSelected(0), IdOf("c@mur"));
  EXPECT_EQ(dlg.GetSelected(1), IdOf("b@mur"));
  EXPECT_EQ(dlg.GetSelected(2), IdOf("d@mur"));
}

TEST_F(PickerTest, AGroupShowsTheArrowOfItsStateHoweverItWasOpened) {
  CContactListDlg dlg(&client.roster, 3, nullptr);
  ModalScope hook([&](CDialog& d) {
    auto& picker = static_cast<CContactListDlg&>(d);
    CTagTreeWnd* tree = picker.Tree();
    ASSERT_NE(tree, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    QWindow* win = picker.windowHandle();
    HTREEITEM colleagues = tree->GetNextSiblingItem(tree->GetRootItem());
    // 16 by 16 stands in when the tree has no image list.
    int iconWidth = 16, iconHeight = 16;
    if (CImageList* images = tree->GetImageList(TVSIL_NORMAL)) images->GetIconSize(iconWidth, iconHeight);
    auto click = [&] {
      CRect rc;
      tree->GetItemRect(colleagues, &rc, TRUE);
      QTest::mouseClick(win, Qt::LeftButton, {}, tree->mapTo(&picker, QPoint(rc.left + 8, rc.top + rc.Height() / 2)));
      PumpUiEvents();
    };
    // The group's arrow as the tree paints it.
    auto arrow = [&] {
      // The strip is one icon wide and ends where the text begins: with a 16-pixel icon and text
      // at x = 40, it covers x = 24 to 39.
      CRect rc;
      tree->GetItemRect(colleagues, &rc, TRUE);
      return tree->grab(QRect(rc.left - iconWidth, rc.top, iconWidth, rc.Height())).toImage();
    };
    click();
    ASSERT_TRUE(tree->GetItemState(colleagues, TVIS_EXPANDED));
    const QImage opened = arrow();
    click();
    ASSERT_FALSE(tree->GetItemState(colleagues, TVIS_EXPANDED));
    const QImage closed = arrow();
    // The two pictures serve as the references for the checks below, which would prove nothing if
    // open and closed looked alike.
    ASSERT_NE(opened, closed);
    // Opened without a click: the open group's arrow all the same.
    tree->ExpandAll();
    PumpUiEvents();
    EXPECT_EQ(arrow(), opened) << "an open group shows the arrow that closes it";
    // And a click closes it, with the closed arrow.
    click();
    EXPECT_FALSE(tree->GetItemState(colleagues, TVIS_EXPANDED));
    EXPECT_EQ(arrow(), closed);
    picker.EndDialog(IDCANCEL);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(PickerTest, TooltipsShowTheContactTreeTexts) {
  // The mood is fed before the dialog is built. In the stanza the ampersand is an XML entity; the
  // tip must show it as a plain character.
  client.Feed(U8(u8"<presence from='b@mur/win'><vCard><SIGN>开会&amp;午饭</SIGN></vCard></presence>"));
  CContactListDlg dlg(&client.roster, 20, nullptr);
  ModalScope hook([&](CDialog& d) {
    auto& picker = static_cast<CContactListDlg&>(d);
    CTagTreeWnd* tree = picker.Tree();
    ASSERT_NE(tree, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    tree->ExpandAll();
    PumpUiEvents();
    // What the pointer resting on a line shows, as the window shows it.
    auto tipAt = [&](HTREEITEM line, int x) {
      CRect rc;
      tree->GetItemRect(line, &rc, TRUE);
      const QPoint at(x < 0 ? rc.left + 4 : x, rc.top + rc.Height() / 2);
      QHelpEvent help(QEvent::ToolTip, at, tree->mapToGlobal(at));
      QApplication::sendEvent(tree, &help);
      // A marker of its own keeps "no tip" distinct from a tip with empty text.
      if (!QToolTip::isVisible()) return std::string("(none)");
      // The tip's text is read as HTML and turned into plain text, so entities are decoded before
      // the comparison.
      return QTextDocumentFragment::fromHtml(QToolTip::text()).toPlainText().toStdString();
    };
    HTREEITEM b = tree->Model().FindItemByData(nullptr, IdOf("b@mur"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(tipAt(b, -1), U8(u8"乙(开会&午饭)")) << "the name with the mood, the ampersand kept";
    // The picker with the tip over it, as the screen shows them.
    QImage shot = picker.grab().toImage();
    QPainter painter(&shot);
    // Qt shows a tip in a top-level window of its own, which grabbing the picker leaves out. It is
    // found by class name and drawn at its screen position mapped back into the picker.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->inherits("QTipLabel") && w->isVisible()) painter.drawPixmap(picker.mapFromGlobal(w->pos()), w->grab());
    // Painting on the image has to end before the image is saved.
    painter.end();
    const std::string samples = UI_SAMPLE_DIR;
    QDir().mkpath(QString::fromStdString(samples));
    EXPECT_TRUE(shot.save(QString::fromStdString(samples + "/contact_picker_tooltip.png"), "PNG"));
    // 戊 has sent no mood, so the tip is the bare name without parentheses.
    EXPECT_EQ(tipAt(tree->Model().FindItemByData(nullptr, IdOf("e@mur")), -1), U8(u8"戊"));
    CRect first;
    tree->GetItemRect(tree->GetRootItem(), &first, TRUE);
    EXPECT_EQ(tree->OnToolHitTest(first.CenterPoint(), nullptr), -1) << "the first top-level line has none";
    // The tip belongs to the whole application, so it is hidden here and does not outlast this
    // test.
    QToolTip::hideText();
    picker.EndDialog(IDCANCEL);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(PickerTest, ClickOnTheTickTicksAndLeavesTheBlogMark) {
  // 乙 has a new blog: in the contacts pane a press on its mark opens the
  // blog; in the picker the tick stands there, and a press on it ticks.
  const int b = client.roster.Find("b@mur", 0);
  client.roster.SetNewBlog(b, 1);
  CContactListDlg dlg(&client.roster, 3, nullptr);
  ModalScope hook([&](CDialog& d) {
    auto& picker = static_cast<CContactListDlg&>(d);
    CTagTreeWnd* tree = picker.Tree();
    ASSERT_NE(tree, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    tree->ExpandAll();
    PumpUiEvents();
    HTREEITEM line = tree->Model().FindItemByData(nullptr, IdOf("b@mur"));
    ASSERT_NE(line, nullptr);
    int iconWidth = 16, iconHeight = 16;
    if (CImageList* images = tree->GetImageList(TVSIL_NORMAL)) images->GetIconSize(iconWidth, iconHeight);
    CRect text;
    // This is the text's rectangle; the tick lies to its left. With 16-pixel icons the point below
    // is 32 + 5 - 8 = 29 pixels left of the text.
    tree->GetItemRect(line, &text, TRUE);
    // The middle of the tick: the new-blog mark's place.
    const QPoint tick(text.left - 2 * iconWidth - 5 + iconWidth / 2, text.top + text.Height() / 2);
    QWindow* win = picker.windowHandle();
    QTest::mouseClick(win, Qt::LeftButton, {}, tree->mapTo(&picker, tick));
    EXPECT_TRUE(tree->IsSelected(IdOf("b@mur"))) << "the press ticked";
    EXPECT_EQ(client.roster.IsNewBlog(b), 1) << "no blog was opened";
    // The same point is pressed again, so ticking must not have shifted the line.
    QTest::mouseClick(win, Qt::LeftButton, {}, tree->mapTo(&picker, tick));
    EXPECT_FALSE(tree->IsSelected(IdOf("b@mur"))) << "a second press on the tick unticks";
    EXPECT_EQ(client.roster.IsNewBlog(b), 1);
    picker.EndDialog(IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST_F(PickerTest, CancelAnswersCancelWithNothingTicked) {
  CContactListDlg dlg(&client.roster, 1, nullptr);
  // Ends the dialog as soon as the hook runs, so this covers a cancel before any tick was made.
  ModalScope hook([](CDialog& d) { d.EndDialog(IDCANCEL); });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(dlg.GetSelectedCount(), 0);
}

}  // namespace
