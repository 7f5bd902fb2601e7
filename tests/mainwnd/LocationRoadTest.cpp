// The main window with the location service beside the XMPP service: the
// invisible login is told to the location service for that login only, a
// portrait upload's answer is told as it came (a failure publishes
// nothing), and the photos the service keeps show in the top panel and in
// a message's slide-in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QBuffer>
#include <QImage>

#include "app/session/Globals.h"
#include "app/shell/TitleBox.h"
#include "app/ui/Controls.h"
#include "tests/fakes/nevaro/FakeNevaroService.h"
#include "tests/fakes/transfer/FakeTransferServer.h"
#include "tests/mainwnd/MainWndEnv.h"
#include "tests/mainwnd/ServiceSite.h"

using namespace mainwndtest;

namespace {

class Location : public MainWindow {
 protected:
  void SetUp() override {
    fakes::AllocAnswer a;
    a.xmppServer = site.xmpp.Address();
    a.nevaroIp = "127.0.0.1:" + std::to_string(nevaro.port());
    site.alloc.SetAnswer(a);
    MainWindow::SetUp();
  }
  void Login(bool invisible) {
    CLogginDlg& form = dlg->GetLoginPage()->Form();
    form.SetDlgItemText(IDC_LOGIN_PLAIN_NUMBER, "10001");
    form.SetDlgItemText(IDC_LOGIN_PASSWORD, "secret");
    // Typing a number resets the check boxes: the box is set after it.
    auto* box = dynamic_cast<CButton*>(form.GetDlgItem(IDC_LOGIN_INVISIBLE));
    ASSERT_NE(box, nullptr);
    box->SetCheck(invisible ? 1 : 0);
    form.OnOK();
    ASSERT_TRUE(LoggedIn());
    ASSERT_TRUE(PumpUiUntil([&] { return session->NevaroLoggedIn(); }, 10000));
  }
  // Own vCard updates the user has sent.
  size_t VcardSets() {
    size_t n = 0;
    for (const auto& s : site.xmpp.Stanzas("10001"))
      if (s.rfind("<iq", 0) == 0 && s.find("set") != std::string::npos && s.find("vcard-temp") != std::string::npos)
        ++n;
    return n;
  }

  // A photo of one colour, as the service keeps it.
  static std::string Photo(QColor colour) {
    QImage image(48, 48, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
  }

  fakes::FakeNevaroService nevaro;
  fakes::FakeTransferServer photos;
};

}  // namespace

TEST_F(Location, AnInvisibleLoginIsToldForThatLoginOnly) {
  Login(true);
  ASSERT_TRUE(nevaro.WaitForCount("login", 1));
  dlg->Logoff(0);
  ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
  Login(false);
  ASSERT_TRUE(nevaro.WaitForCount("login", 2));
  const std::vector<fakes::NevaroRecord> logins = nevaro.Records("login");
  ASSERT_EQ(logins.size(), 2u);
  EXPECT_NE(logins[0].body.find("invisible="), std::string::npos) << logins[0].body;
  EXPECT_EQ(logins[1].body.find("invisible="), std::string::npos) << logins[1].body;
}

TEST_F(Location, APortraitUploadIsToldAsItEnded) {
  Login(false);
  const std::vector<uint8_t> photo(64, 0x5A);
  struct Case {
    bool fails;
    const char* box;
    int picStep;
  } cases[] = {
      {true, "上传头像失败，请稍后再试", 0},
      {false, "上传头像成功，请刷新以显示最新头像", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    BoxRecorder boxes;
    if (c.fails) nevaro.Push("portrait", fakes::NevaroStep::Status(500));
    const int pic = g_user_record.PicKey;
    const size_t sets = VcardSets();
    ASSERT_EQ(g_nevaro_client.PostPortrait(photo.data(), int(photo.size()), "jpg"), 1);
    ASSERT_TRUE(PumpUiUntil([&] { return !boxes.boxes.empty(); }, 10000));
    EXPECT_EQ(boxes.boxes[0].text, c.box);
    EXPECT_EQ(g_user_record.PicKey, pic + c.picStep);
    if (c.picStep) {
      ASSERT_TRUE(PumpUiUntil([&] { return VcardSets() == sets + 1; }, 10000));
    } else {
      Sync(site, "portrait");
      EXPECT_EQ(VcardSets(), sets);
    }
  }
}

TEST_F(Location, PhotosShowInTheTopPanelAndInAMessagesSlideIn) {
  nevaro.SetPhotoAddress(photos.PhotoUrl());
  photos.SetPhoto("10001", 48, Photo(QColor(200, 30, 30)));
  photos.SetPhoto("10002", 48, Photo(QColor(30, 30, 200)));
  fakes::FakeXmppService::VCard me;
  me.nick = U8(u8"小明");
  me.pic = 1;
  site.xmpp.SetVCard("10001", me);
  g_user_record.SubMsgPromptType = 2;
  Login(false);
  // The own photo in the panel's avatar frame once it has come.
  FunctionVessel& panel = *dlg->GetTopPanel();
  const CPoint centre = panel.AvatarFrame().CenterPoint();
  const QPoint own(centre.x, centre.y);
  ASSERT_TRUE(PumpUiUntil([&] { return panel.grab().toImage().pixelColor(own) == QColor(200, 30, 30); }, 10000))
      << panel.grab().toImage().pixelColor(own).name().toStdString();
  SavePicture(panel, "mainwnd-top-panel-photo");

  // The friend is online with a photo; a message slides in with it.
  g_user_record.MsgPromptType = 1;
  g_user_record.SubMsgPromptType = 2;
  ASSERT_TRUE(site.xmpp.PushTo(
      "10001", std::string("<presence from='10002@mur/win' to='10001@mur'><status/><vCard xmlns='vcard-temp'>"
                           "<NICKNAME>") +
                   U8(u8"小红") + "</NICKNAME><ICON>3</ICON><PIC ignore='0'>1</PIC></vCard></presence>"));
  ASSERT_TRUE(PumpUiUntil([&] {
    XMPPRoster* roster = g_xmpp_client.GetRoster();
    const int i = roster->Find("10002@mur", 1);
    return i >= 0 && roster->GetPicKey(i) == 1;
  }, 10000));
  ASSERT_TRUE(site.xmpp.PushTo("10001", "<message from='10002@mur/win' to='10001@mur/win' type='chat'>"
                                        "<body>hello</body></message>"));
  // The message's box (the friend's coming online has one of its own).
  CTitleBox* box = nullptr;
  ASSERT_TRUE(PumpUiUntil([&] {
    for (int slot = 1; slot <= 5 && !box; ++slot) {
      CTitleBox* b = dlg->NoticeSlot(slot);
      if (b && b->m_hWnd && b->IsWindowVisible() && std::string(b->View().LinkText()) == "回复") box = b;
    }
    return box != nullptr;
  }, 10000));
  const QPoint at(5 + 4 + 24, 4 + 24);
  ASSERT_TRUE(PumpUiUntil([&] { return box->View().grab().toImage().pixelColor(at) == QColor(30, 30, 200); }, 10000))
      << box->View().grab().toImage().pixelColor(at).name().toStdString();
  SavePicture(*box, "mainwnd-slide-in-photo");
}

// 上线 after 脱机 logs the location client in with the XMPP login; one the
// service refuses ends the location login it started, and the next 上线
// logs it in again and asks for the contacts' new blog marks, whichever
// of the two logins is answered first.
TEST_F(Location, AnOnlineCommandTheServiceRefusesLeavesNoLocationSessionBehind) {
  Login(false);
  FunctionVessel& panel = *dlg->GetTopPanel();
  ASSERT_TRUE(nevaro.WaitForCount("unreadflag", 1));
  const auto goOffline = [&] {
    BoxRecorder yes(IDYES);
    panel.RunCommand(ID_STATUS_OFFLINE);
    ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
    PumpUiEvents();
    EXPECT_EQ(g_nevaro_client.GetNevaroState(), NEVARO_OFFLINE);
  };
  const auto goOnline = [&](size_t asked) {
    panel.RunCommand(ID_STATUS_ONLINE);
    ASSERT_TRUE(LoggedIn());
    ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));
    EXPECT_TRUE(PumpUiUntil([&] { return session->NevaroLoggedIn(); }, testsupport::kLongWaitMs));
    EXPECT_TRUE(nevaro.WaitForCount("unreadflag", asked)) << "the new blog marks are asked for";
  };
  goOffline();
  goOnline(2);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    goOffline();
    // The password was changed elsewhere: the service refuses the stored one.
    site.xmpp.AddAccount("10001", "changed");
    {
      BoxRecorder boxes;
      panel.RunCommand(ID_STATUS_ONLINE);
      ASSERT_TRUE(PumpUiUntil([&] { return boxes.Has("Unauthorized"); }, testsupport::kLongWaitMs));
    }
    EXPECT_EQ(g_xmpp_client.GetMurState(), 0);
    EXPECT_EQ(g_nevaro_client.GetNevaroState(), NEVARO_OFFLINE) << "the location session outlived the refusal";
    site.xmpp.AddAccount("10001", "secret");
    goOnline(size_t(3 + round));
  }
}
