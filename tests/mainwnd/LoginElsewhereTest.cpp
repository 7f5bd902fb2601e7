// The service ends the stream because the number logged in elsewhere (a
// stream error <conflict/>): the main window tells the user so, once, and
// returns to its login form, whether the login was still under way or the
// session was up; the network is not blamed.
#include <gtest/gtest.h>

#include "app/shell/LoginWnd.h"
#include "tests/mainwnd/MainWndEnv.h"
#include "tests/mainwnd/ServiceSite.h"

using namespace mainwndtest;

namespace {

constexpr const char* kElsewhere = "你已经在其他地方上线了";
constexpr const char* kNetwork = "请确定网络是否连通";

}  // namespace

TEST_F(MainWindow, AStreamConflictIsToldAsALoginElsewhere) {
  for (const bool inSession : {false, true}) {
    SCOPED_TRACE(inSession ? "in a session" : "during the login");
    BoxRecorder boxes;
    site.xmpp.SetHeldElsewhere("10001", !inSession);
    TypeLogin("10001", "secret");
    if (inSession) {
      ASSERT_TRUE(LoggedIn());
      ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));
      ASSERT_TRUE(site.xmpp.SendLoginElsewhere("10001"));
    }
    ASSERT_TRUE(PumpUiUntil([&] { return boxes.Has(kElsewhere); }, testsupport::kLongWaitMs));
    ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
    CLogginDlg& form = dlg->GetLoginPage()->Form();
    ASSERT_TRUE(PumpUiUntil([&] { return dlg->GetLoginPage()->IsWindowVisible() && !form.LoginUnderWay(); },
                            testsupport::kLongWaitMs));
    PumpUiEvents();
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_FALSE(boxes.Has(kNetwork));
    EXPECT_FALSE(dlg->GetTopPanel()->IsWindowVisible());
    EXPECT_EQ(g_xmpp_client.GetMurState(), 0);
    // The form is ready for the next attempt.
    EXPECT_EQ(form.GetDlgItemTextString(IDOK), "登录");
    EXPECT_TRUE(form.StatusText().empty());
    EXPECT_TRUE(form.GetDlgItem(IDC_LOGIN_PASSWORD)->IsWindowEnabled());
  }
  // Once the number is free again, it logs in as usual.
  BoxRecorder boxes;
  TypeLogin("10001", "secret");
  EXPECT_TRUE(LoggedIn());
  for (const auto& b : boxes.boxes) ADD_FAILURE() << "box: " << b.text;
}
