// The login form with two stored accounts, driven by the keyboard: a stored
// number typed over the one shown brings its own password and boxes, as
// picking it from the list does, and logging in with it keeps what it had
// stored; a number nobody stored starts with empty boxes.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "app/shell/LoginWnd.h"
#include "app/store/AutoLoginDB.h"
#include "tests/mainwnd/MainWndEnv.h"
#include "tests/mainwnd/ServiceSite.h"

using namespace mainwndtest;

namespace {

class StoredNumbers : public MainWindow {
 protected:
  // The program starts again on a data folder that holds these accounts
  // (the first one shown).
  void StartWith(const std::vector<AutoLoginAccount>& accounts) {
    CAutoLoginDB file;
    for (auto it = accounts.rbegin(); it != accounts.rend(); ++it) {
      file.m_current = *it;
      ASSERT_TRUE(file.Save());
    }
    StartAgain();
  }
  CLogginDlg& Form() { return dlg->GetLoginPage()->Form(); }
  QLineEdit* NumberKeys() {
    auto* combo = dynamic_cast<CComboBox*>(Form().GetDlgItem(IDC_LOGIN_NUMBER));
    return combo && combo->Combo() ? combo->Combo()->lineEdit() : nullptr;
  }
  // The user selects the number shown and types another over it, key by key.
  void TypeNumber(const char* number) {
    QLineEdit* keys = NumberKeys();
    ASSERT_NE(keys, nullptr);
    keys->setFocus();
    QTest::keyClick(keys, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(keys, QString::fromLatin1(number));
    PumpUiEvents();
  }
  struct Shown {
    std::string number, password;
    unsigned remember, autoLogin, invisible;
    bool rememberEnabled;
  };
  Shown FormState() {
    CLogginDlg& f = Form();
    return {f.GetDlgItemTextString(IDC_LOGIN_NUMBER), f.GetDlgItemTextString(IDC_LOGIN_PASSWORD),
            f.IsDlgButtonChecked(IDC_LOGIN_REMEMBER), f.IsDlgButtonChecked(IDC_LOGIN_AUTO),
            f.IsDlgButtonChecked(IDC_LOGIN_INVISIBLE), f.GetDlgItem(IDC_LOGIN_REMEMBER)->IsWindowEnabled() != 0};
  }
  static const AutoLoginAccount* StoredAccount(const CAutoLoginDB& db, const std::string& number) {
    for (const AutoLoginAccount& a : db.m_list)
      if (a.Number == number) return &a;
    return nullptr;
  }
};

}  // namespace

TEST_F(StoredNumbers, AStoredNumberBringsItsOwnPasswordAndBoxesTypedOrPicked) {
  // 10002 shows first, nothing remembered; 10001 is stored with its
  // password, logging in invisibly.
  AutoLoginAccount plain{"10002", "", 0, 0, 0};
  AutoLoginAccount kept{"10001", "secret", 1, 0, 1};
  AutoLoginAccount automatic{"10001", "secret", 1, 1, 0};
  const struct Case {
    const char* name;
    AutoLoginAccount stored;
  } cases[] = {{"remembered, invisible", kept}, {"automatic login", automatic}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartWith({plain, c.stored});
    ASSERT_EQ(FormState().number, "10002");
    ASSERT_EQ(FormState().remember, 0u);

    // Picked from the list with the arrow keys, each number brings its
    // own state.
    NumberKeys()->setFocus();
    QTest::keyClick(NumberKeys(), Qt::Key_Down);
    PumpUiEvents();
    Shown s = FormState();
    EXPECT_EQ(s.number, "10001");
    EXPECT_EQ(s.password, c.stored.Password);
    EXPECT_EQ(s.autoLogin, unsigned(c.stored.AutoLogin));
    EXPECT_EQ(s.invisible, unsigned(c.stored.Invisible));
    QTest::keyClick(NumberKeys(), Qt::Key_Up);
    PumpUiEvents();
    s = FormState();
    EXPECT_EQ(s.number, "10002");
    EXPECT_EQ(s.password, "");
    EXPECT_EQ(s.remember + s.autoLogin + s.invisible, 0u);

    // Typed over the number shown, the same.
    TypeNumber("10001");
    s = FormState();
    EXPECT_EQ(s.number, "10001");
    EXPECT_EQ(s.password, c.stored.Password);
    EXPECT_EQ(s.remember, unsigned(c.stored.Remember));
    EXPECT_EQ(s.autoLogin, unsigned(c.stored.AutoLogin));
    EXPECT_EQ(s.invisible, unsigned(c.stored.Invisible));
    EXPECT_EQ(s.rememberEnabled, !c.stored.AutoLogin);

    // One more digit makes a number nobody stored: the boxes go empty.
    QTest::keyClicks(NumberKeys(), QStringLiteral("7"));
    PumpUiEvents();
    s = FormState();
    EXPECT_EQ(s.number, "100017");
    EXPECT_EQ(s.password, "");
    EXPECT_EQ(s.remember + s.autoLogin + s.invisible, 0u);
    EXPECT_TRUE(s.rememberEnabled);
    // Taken back, the stored number is whole again, with its own state.
    QTest::keyClick(NumberKeys(), Qt::Key_Backspace);
    PumpUiEvents();
    s = FormState();
    EXPECT_EQ(s.number, "10001");
    EXPECT_EQ(s.password, c.stored.Password);
    EXPECT_EQ(s.remember, unsigned(c.stored.Remember));
    EXPECT_EQ(s.invisible, unsigned(c.stored.Invisible));
  }
}

// Logged in with the typed number, the account keeps its remembered
// password; the account that was shown before keeps its own state too.
TEST_F(StoredNumbers, ALoginWithATypedStoredNumberKeepsItsRememberedPassword) {
  BoxRecorder boxes;
  StartWith({{"10002", "", 0, 0, 0}, {"10001", "secret", 1, 0, 0}});
  TypeNumber("10001");
  ASSERT_EQ(FormState().password, "secret");
  QTest::keyClick(NumberKeys(), Qt::Key_Return);
  ASSERT_TRUE(LoggedIn());
  for (const auto& b : boxes.boxes) ADD_FAILURE() << "box: " << b.text;
  CAutoLoginDB stored;
  ASSERT_EQ(stored.Load(), 1);
  ASSERT_EQ(stored.GetCount(), 2);
  EXPECT_EQ(stored.m_list[0].Number, "10001");
  EXPECT_EQ(stored.m_list[0].Remember, 1);
  EXPECT_EQ(stored.m_list[0].Password, "secret");
  const AutoLoginAccount* other = StoredAccount(stored, "10002");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->Remember, 0);
  dlg->Logoff(0);
  ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
  PumpUiEvents();
  // Back on the form, the account logged in comes first, as it was stored.
  const Shown s = FormState();
  EXPECT_EQ(s.number, "10001");
  EXPECT_EQ(s.password, "secret");
  EXPECT_EQ(s.remember, 1u);
}
// The start of a stored number is not completed behind the form's back:
// the box shows what was typed, with no password and empty boxes, and Enter
// takes that number, not a stored one it begins.
TEST_F(StoredNumbers, TheStartOfAStoredNumberStaysAsTyped) {
  BoxRecorder boxes;
  StartWith({{"10002", "pw2", 1, 0, 0}, {"10001", "secret", 1, 0, 0}});
  TypeNumber("1000");
  const Shown s = FormState();
  EXPECT_EQ(NumberKeys()->text(), QStringLiteral("1000"));
  EXPECT_EQ(s.number, "1000");
  EXPECT_EQ(s.password, "");
  EXPECT_EQ(s.remember, 0u);
  QTest::keyClick(NumberKeys(), Qt::Key_Return);
  PumpUiEvents();
  EXPECT_TRUE(boxes.Has("密码不能为空"));
  EXPECT_EQ(Form().GetDlgItemTextString(IDC_LOGIN_NUMBER), "1000");
  // Nothing stored changed.
  CAutoLoginDB stored;
  ASSERT_EQ(stored.Load(), 1);
  for (const char* number : {"10001", "10002"}) {
    const AutoLoginAccount* a = StoredAccount(stored, number);
    ASSERT_NE(a, nullptr) << number;
    EXPECT_EQ(a->Remember, 1) << number;
  }
}
