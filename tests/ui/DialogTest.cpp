// Dialogs: the modal loop that only EndDialog ends, Enter and Escape routed
// to OnOK and OnCancel, controls from templates in dialog units.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "app/ui/Controls.h"
#include "app/ui/Dialog.h"
#include "app/ui/UiRuntime.h"

namespace {

constexpr int kTemplate = 9001;
constexpr int kName = 1001;
constexpr int kNotes = 1002;
constexpr int kRemember = 1003;

void RegisterTestTemplate() {
  DialogTemplate t;
  t.id = kTemplate;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.cx = 160;
  t.cy = 90;
  t.caption = "测试";
  t.items = {
      {"EDIT", "", kName, 10, 10, 80, 12, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
      {"EDIT", "", kNotes, 10, 26, 80, 30, WS_TABSTOP | WS_BORDER | ES_MULTILINE | ES_WANTRETURN},
      {"BUTTON", "记住密码", kRemember, 10, 60, 60, 10, WS_TABSTOP | BS_AUTOCHECKBOX},
      {"BUTTON", "确定", IDOK, 100, 10, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON},
      {"BUTTON", "取消", IDCANCEL, 100, 28, 50, 14, WS_TABSTOP | BS_PUSHBUTTON},
      {"SysTreeView32", "", 2004, 100, 46, 50, 30, WS_BORDER},
  };
  RegisterDialogTemplate(t);
}

class TestDialog : public CDialog {
 public:
  TestDialog() : CDialog(kTemplate) {}
  int oks = 0;
  int cancels = 0;
  int changes = 0;
  bool endOnCancel = false;
  std::string name;

  void OnOK() override { ++oks; }
  void OnCancel() override {
    ++cancels;
    if (endOnCancel) CDialog::OnCancel();
  }
  void DoDataExchange(CDataExchange* dx) override { DDX_Text(dx, kName, name); }
  BOOL OnCommand(WPARAM w, LPARAM l) override {
    if (LOWORD(w) == kName && HIWORD(w) == EN_CHANGE) ++changes;
    return CDialog::OnCommand(w, l);
  }
};

struct ModalScope {
  explicit ModalScope(ModalHook hook) { SetModalHook(std::move(hook)); }
  ~ModalScope() { SetModalHook(nullptr); }
};

TEST(UiDialog, DoModalEndsOnlyOnEndDialog) {
  RegisterTestTemplate();
  TestDialog dlg;
  bool runningWhileHidden = false;
  bool runningAfterCancel = false;
  ModalScope hook([&](CDialog& d) {
    d.ShowWindow(SW_HIDE);
    QTimer::singleShot(10, &d, [&] {
      runningWhileHidden = d.IsModalRunning();
      d.SendMessage(WM_CLOSE);  // OnCancel here does not end the dialog
      runningAfterCancel = d.IsModalRunning();
      d.EndDialog(42);
    });
  });
  EXPECT_EQ(dlg.DoModal(), 42);
  EXPECT_TRUE(runningWhileHidden);
  EXPECT_TRUE(runningAfterCancel);
  EXPECT_EQ(dlg.cancels, 1);
  EXPECT_EQ(dlg.m_hWnd, nullptr) << "the window goes when DoModal returns";

  // The same object runs again, and EndDialog in the hook's first turn ends it.
  ModalScope again([](CDialog& d) { d.EndDialog(IDCANCEL); });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST(UiDialog, EnterAndEscapeReachOnOkAndOnCancel) {
  RegisterTestTemplate();
  TestDialog dlg;
  int oksAfterEnter = -1, cancelsAfterEsc = -1, oksAfterNotesEnter = -1;
  std::string notes;
  ModalScope hook([&](CDialog& d) {
    auto& t = static_cast<TestDialog&>(d);
    auto* name = static_cast<CEdit*>(t.GetDlgItem(kName));
    auto* notesEdit = static_cast<CEdit*>(t.GetDlgItem(kNotes));
    name->SetFocus();
    QTest::keyClick(name->LineEdit(), Qt::Key_Return);
    oksAfterEnter = t.oks;
    QTest::keyClick(name->LineEdit(), Qt::Key_Escape);
    cancelsAfterEsc = t.cancels;
    notesEdit->SetFocus();
    QTest::keyClicks(notesEdit->TextEdit(), QStringLiteral("a"));
    QTest::keyClick(notesEdit->TextEdit(), Qt::Key_Return);
    QTest::keyClicks(notesEdit->TextEdit(), QStringLiteral("b"));
    oksAfterNotesEnter = t.oks;
    notes = notesEdit->GetWindowTextString();
    t.EndDialog(7);
  });
  EXPECT_EQ(dlg.DoModal(), 7);
  EXPECT_EQ(oksAfterEnter, 1);
  EXPECT_EQ(cancelsAfterEsc, 1);
  EXPECT_EQ(oksAfterNotesEnter, 1) << "a multi-line edit that wants Return keeps it";
  EXPECT_EQ(notes, "a\nb");
}

// A push button reached with Tab wears the dotted focus frame, the default
// button as well as the others; given the focus by the program, none does.
TEST(UiDialog, TabMarksTheFocusOnPushButtonsDefaultOrNot) {
  RegisterTestTemplate();
  TestDialog dlg;
  bool okMarked = false, cancelMarked = false, programmaticMarked = true;
  ModalScope hook([&](CDialog& d) {
    QApplication::setActiveWindow(&d);
    CWnd* ok = d.GetDlgItem(IDOK);
    CWnd* cancel = d.GetDlgItem(IDCANCEL);
    const QImage okPlain = ok->grab().toImage(), cancelPlain = cancel->grab().toImage();
    ok->SetFocus();
    QApplication::processEvents();
    programmaticMarked = ok->grab().toImage() != okPlain;
    auto* remember = d.GetDlgItem(kRemember);
    remember->SetFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    okMarked = ok->grab().toImage() != okPlain;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    cancelMarked = cancel->grab().toImage() != cancelPlain;
    d.EndDialog(IDCANCEL);
  });
  dlg.DoModal();
  EXPECT_FALSE(programmaticMarked);
  EXPECT_TRUE(okMarked) << "the default button";
  EXPECT_TRUE(cancelMarked);
}

TEST(UiDialog, TemplateControlsSpeakGbkAndNotify) {
  RegisterTestTemplate();
  TestDialog dlg;
  ASSERT_TRUE(dlg.Create(kTemplate, nullptr));
  // Dialog units: 1.5 pixels each way.
  CRect rc;
  dlg.GetClientRect(&rc);
  EXPECT_EQ(rc, CRect(0, 0, 240, 135));
  CWnd* name = dlg.GetDlgItem(kName);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->geometry(), QRect(15, 15, 120, 18));
  ASSERT_NE(dlg.GetDlgItem(2004), nullptr) << "unknown classes leave a placeholder";

  const int changes = dlg.changes;
  dlg.SetDlgItemText(kName, "张三");
  EXPECT_EQ(dlg.GetDlgItemTextString(kName), "张三");
  EXPECT_EQ(dlg.changes, changes + 1) << "setting the text reports EN_CHANGE";
  ASSERT_TRUE(dlg.UpdateData(TRUE));
  EXPECT_EQ(dlg.name, "张三");

  // The limit counts GBK bytes: typing beyond it is refused.
  auto* edit = static_cast<CEdit*>(name);
  edit->SetWindowText("");
  edit->SetLimitText(4);
  QTest::keyClicks(edit->LineEdit(), QStringLiteral("abcdef"));
  EXPECT_EQ(edit->GetWindowTextString(), "abcd");
  edit->SetSel(1, 3);
  int s = 0, e = 0;
  edit->GetSel(s, e);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(e, 3);

  dlg.CheckDlgButton(kRemember, BST_CHECKED);
  EXPECT_EQ(dlg.IsDlgButtonChecked(kRemember), UINT(BST_CHECKED));
  EXPECT_EQ(dlg.GetDefID(), IDOK);

  // A window takes a placeholder's place.
  CWnd tree;
  ASSERT_TRUE(tree.SubclassDlgItem(2004, &dlg));
  EXPECT_EQ(dlg.GetDlgItem(2004), &tree);
  EXPECT_EQ(tree.geometry(), QRect(150, 69, 75, 45));
  dlg.DestroyWindow();
  EXPECT_EQ(dlg.GetDlgItem(kName), nullptr);
}

// Sorted boxes insert after equal texts (case aside), the exact find wraps
// round after the given item, and each item keeps its value.
TEST(UiControls, ComboAndListBoxesSortFindAndKeepItemData) {
  CWnd host;
  ASSERT_TRUE(host.Create("", WS_POPUP, CRect(0, 0, 200, 200), nullptr, 0));
  CComboBox combo;
  ASSERT_TRUE(combo.Create("", WS_CHILD | CBS_DROPDOWNLIST | CBS_SORT, CRect(0, 0, 100, 20), &host, 1));
  CListBox list;
  ASSERT_TRUE(list.Create("", WS_CHILD | LBS_SORT, CRect(0, 30, 100, 130), &host, 2));

  EXPECT_EQ(combo.AddString("b"), 0);
  EXPECT_EQ(combo.AddString("A"), 0);
  EXPECT_EQ(combo.AddString("a"), 1);
  EXPECT_EQ(combo.AddString("c"), 3);
  EXPECT_EQ(combo.FindStringExact(-1, "B"), 2);
  EXPECT_EQ(combo.FindStringExact(0, "a"), 1);
  EXPECT_EQ(combo.FindStringExact(1, "A"), 0);
  EXPECT_EQ(combo.FindStringExact(-1, "d"), CB_ERR);
  EXPECT_EQ(combo.SetItemData(1, 7), 0);
  EXPECT_EQ(combo.GetItemData(1), 7u);
  EXPECT_EQ(combo.SetItemData(4, 1), CB_ERR);
  EXPECT_EQ(combo.GetItemData(-1), uintptr_t(CB_ERR));

  EXPECT_EQ(list.AddString("b"), 0);
  EXPECT_EQ(list.AddString("A"), 0);
  EXPECT_EQ(list.AddString("a"), 1);
  EXPECT_EQ(list.AddString("c"), 3);
  EXPECT_EQ(list.FindStringExact(-1, "B"), 2);
  EXPECT_EQ(list.FindStringExact(0, "a"), 1);
  EXPECT_EQ(list.FindStringExact(1, "A"), 0);
  EXPECT_EQ(list.FindStringExact(-1, "d"), LB_ERR);
  EXPECT_EQ(list.SetItemData(1, 7), 0);
  EXPECT_EQ(list.GetItemData(1), 7u);
  EXPECT_EQ(list.SetItemData(4, 1), LB_ERR);
  EXPECT_EQ(list.GetItemData(-1), uintptr_t(LB_ERR));
}

// The prefix search: case aside, after the given item, wrapping round; the
// select form keeps the selection when nothing begins with the text.
TEST(UiControls, ComboAndListBoxesFindAndSelectByPrefix) {
  CWnd host;
  ASSERT_TRUE(host.Create("", WS_POPUP, CRect(0, 0, 200, 200), nullptr, 0));
  CComboBox combo;
  ASSERT_TRUE(combo.Create("", WS_CHILD | CBS_DROPDOWNLIST, CRect(0, 0, 100, 20), &host, 1));
  CListBox list;
  ASSERT_TRUE(list.Create("", WS_CHILD, CRect(0, 30, 100, 130), &host, 2));
  EXPECT_EQ(list.FindString(-1, ""), LB_ERR) << "an empty list";
  for (const char* text : {"全部", "Html", "text", "张三丰", "张三"}) {
    combo.AddString(text);
    list.AddString(text);
  }
  EXPECT_EQ(list.FindString(-1, "T"), 2);
  EXPECT_EQ(list.FindString(-1, "h"), 1);
  EXPECT_EQ(list.FindString(3, "张三"), 4);
  EXPECT_EQ(list.FindString(4, "张三"), 3);
  EXPECT_EQ(list.FindString(-1, "全部的"), LB_ERR);
  EXPECT_EQ(list.FindString(0, ""), 1);
  EXPECT_EQ(combo.FindString(2, "TEX"), 2);
  EXPECT_EQ(combo.FindString(-1, "x"), CB_ERR);
  list.SetCurSel(1);
  EXPECT_EQ(list.SelectString(-1, "x"), LB_ERR);
  EXPECT_EQ(list.GetCurSel(), 1);
  EXPECT_EQ(list.SelectString(1, "张"), 3);
  EXPECT_EQ(list.GetCurSel(), 3);
  EXPECT_EQ(combo.SelectString(-1, "h"), 1);
  EXPECT_EQ(combo.GetCurSel(), 1);
}

// A list set in one go is the list AddString builds one by one: texts,
// values, the first item current, the prefix search, and single items added
// and removed after it; an empty one leaves nothing current.
TEST(UiControls, ComboSetInOneGoIsTheListAddedOneByOne) {
  CWnd host;
  ASSERT_TRUE(host.Create("", WS_POPUP, CRect(0, 0, 200, 200), nullptr, 0));
  CComboBox bulk, single;
  ASSERT_TRUE(bulk.Create("", WS_CHILD | CBS_DROPDOWNLIST, CRect(0, 0, 100, 20), &host, 1));
  ASSERT_TRUE(single.Create("", WS_CHILD | CBS_DROPDOWNLIST, CRect(0, 30, 100, 50), &host, 2));
  const std::vector<std::string> texts{"全部", "Html", "text", "张三丰", "张三", "", "TEXT"};
  bulk.AddString("旧的");
  bulk.SetStrings(texts, {0, 11, 12});
  for (size_t i = 0; i < texts.size(); ++i) single.SetItemData(single.AddString(texts[i]), i == 1 ? 11 : i == 2 ? 12 : 0);
  for (CComboBox* c : {&bulk, &single}) {
    SCOPED_TRACE(c == &bulk ? "in one go" : "one by one");
    ASSERT_EQ(c->GetCount(), int(texts.size()));
    EXPECT_EQ(c->GetCurSel(), 0);
    for (int i = 0; i < c->GetCount(); ++i) {
      std::string t;
      c->GetLBText(i, t);
      EXPECT_EQ(t, texts[size_t(i)]);
      EXPECT_EQ(c->GetItemData(i), i == 1 ? 11u : i == 2 ? 12u : 0u);
    }
    EXPECT_EQ(c->FindString(2, "tex"), 6);
    EXPECT_EQ(c->FindStringExact(-1, "张三"), 4);
    EXPECT_EQ(c->InsertString(1, "插入"), 1);
    EXPECT_EQ(c->AddString("末尾"), int(texts.size()) + 1);
    EXPECT_EQ(c->DeleteString(0), int(texts.size()) + 1);
    std::string t;
    c->GetLBText(0, t);
    EXPECT_EQ(t, "插入");
    c->GetLBText(c->GetCount() - 1, t);
    EXPECT_EQ(t, "末尾");
    EXPECT_EQ(c->GetItemData(1), 11u);
    c->ResetContent();
    EXPECT_EQ(c->GetCount(), 0);
  }
  bulk.SetStrings({}, {});
  EXPECT_EQ(bulk.GetCount(), 0);
  EXPECT_EQ(bulk.GetCurSel(), CB_ERR);
  // A sorted box sorts them as AddString does.
  CComboBox sorted;
  ASSERT_TRUE(sorted.Create("", WS_CHILD | CBS_DROPDOWNLIST | CBS_SORT, CRect(0, 60, 100, 80), &host, 3));
  sorted.SetStrings({"b", "A", "a"}, {2, 1, 3});
  std::string first;
  sorted.GetLBText(0, first);
  EXPECT_EQ(first, "A");
  EXPECT_EQ(sorted.GetItemData(1), 3u);
}

// A list made when first wanted: until then the box shows its first item
// alone and nothing makes the rest; reading it, or the user's key, click,
// wheel or focus on the box, makes it once, with the current item kept;
// emptying or setting the box drops a list not made yet.
TEST(UiControls, ComboListMadeWhenFirstWanted) {
  CWnd host;
  ASSERT_TRUE(host.Create("", WS_POPUP, CRect(0, 0, 200, 200), nullptr, 0));
  CComboBox c;
  ASSERT_TRUE(c.Create("", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(0, 0, 100, 20), &host, 1));
  // The window shown with the focus elsewhere.
  CEdit other;
  ASSERT_TRUE(other.Create("", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(0, 30, 100, 50), &host, 2));
  host.ShowWindow(SW_SHOW);
  other.SetFocus();
  int made = 0;
  auto later = [&made](std::vector<std::string>& texts, std::vector<uintptr_t>& data) {
    ++made;
    texts = {"全部", "甲", "乙"};
    data = {0, 21, 22};
  };
  const std::vector<std::function<void()>> wants = {
      [&] { EXPECT_EQ(c.GetCount(), 3); },
      [&] { std::string t; c.GetLBText(2, t); EXPECT_EQ(t, "乙"); },
      [&] { EXPECT_EQ(c.GetItemData(1), 21u); },
      [&] { EXPECT_EQ(c.FindString(-1, "甲"), 1); },
      [&] { QTest::keyClick(c.Combo(), Qt::Key_Down); EXPECT_EQ(c.GetCurSel(), 1); },
      [&] { QTest::mouseClick(c.Combo(), Qt::LeftButton); c.Combo()->hidePopup(); },
      [&] { QFocusEvent in(QEvent::FocusIn); QApplication::sendEvent(c.Combo(), &in); },
  };
  for (size_t i = 0; i < wants.size(); ++i) {
    SCOPED_TRACE(i);
    made = 0;
    c.SetStringsLater("全部", 0, later);
    c.SetCurSel(0);
    EXPECT_EQ(c.GetCurSel(), 0);
    EXPECT_EQ(c.GetWindowTextString(), "全部");
    PumpUiEvents();
    EXPECT_EQ(made, 0);
    wants[i]();
    EXPECT_EQ(made, 1);
    EXPECT_EQ(c.Combo()->count(), 3);
    EXPECT_EQ(c.GetCount(), 3);
    EXPECT_EQ(made, 1);
  }
  // Nothing current stays so when the list is made.
  c.SetStringsLater("全部", 0, later);
  c.SetCurSel(-1);
  EXPECT_EQ(c.GetCount(), 3);
  EXPECT_EQ(c.GetCurSel(), CB_ERR);
  // Emptied or set anew, the list not made yet is never made.
  made = 0;
  c.SetStringsLater("全部", 0, later);
  c.ResetContent();
  EXPECT_EQ(c.GetCount(), 0);
  c.SetStringsLater("全部", 0, later);
  c.SetStrings({"一"}, {});
  EXPECT_EQ(c.GetCount(), 1);
  EXPECT_EQ(made, 0);
  host.DestroyWindow();
}

}  // namespace

// The program's exit ends every modal loop that runs, nested ones first,
// except the one it keeps; a second dialog of a kind brings the first
// forward instead of running beside it.
TEST(UiDialog, ExitEndsEveryModalLoopButTheKeptOne) {
  RegisterTestTemplate();
  TestDialog outer, inner, kept;
  std::vector<std::string> order;
  size_t running = 0;
  bool broughtForward = false, otherKind = true;
  INT_PTR innerResult = 0, keptResult = 0;
  ModalScope hook([&](CDialog& d) {
    if (&d == &kept) {
      QTimer::singleShot(0, &d, [&] {
        innerResult = inner.DoModal();
        order.push_back("inner");
      });
    } else if (&d == &inner) {
      running = RunningModalLoops();
      broughtForward = BringModalForward(kTemplate);
      otherKind = BringModalForward(kTemplate + 1);
      EndModalLoops(&kept);
      // The kept loop still runs once the others ended; the test ends it.
      QTimer::singleShot(0, &kept, [&] { kept.EndDialog(7); });
    } else {
      QTimer::singleShot(0, &d, [&] {
        keptResult = kept.DoModal();
        order.push_back("kept");
      });
    }
  });
  EXPECT_EQ(outer.DoModal(), IDCANCEL);
  order.push_back("outer");
  EXPECT_EQ(running, 3u);
  EXPECT_TRUE(broughtForward);
  EXPECT_FALSE(otherKind);
  EXPECT_EQ(innerResult, IDCANCEL);
  EXPECT_EQ(keptResult, 7);
  EXPECT_EQ(order, (std::vector<std::string>{"inner", "kept", "outer"}));
  EXPECT_EQ(RunningModalLoops(), 0u);
  EXPECT_EQ(outer.cancels + inner.cancels + kept.cancels, 0) << "ended as EndDialog, not through OnCancel";
}
