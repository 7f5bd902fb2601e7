// The contact panel as a window: its four panes and their titles, the
// shell's operations routed to the right pane, keys that must not close it,
// the contact tree's drawing choices and tooltips, clicks and double-clicks
// through the window system's events, and a picture of the tab.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <fstream>
#include <QDir>
#include <QKeyEvent>
#include <QTest>
#include <memory>

#include "app/contacts/ContactDlg.h"
#include "app/session/PictureManage.h"
#include "app/ui/Services.h"
#include "app/ui/Skin.h"
#include "app/ui/UiRuntime.h"
#include "app/ui/UiText.h"
#include "app/uikit/Buttons.h"
#include "tests/contacts/ContactListHostDouble.h"
#include "tests/contacts/ChatDoubles.h"
#include "tests/roster/RosterTestUtil.h"
#include "tests/support/ChatHostDouble.h"
#include "platform/Clock.h"
#include "xmpp/XMPPIds.h"

namespace {

using rostertest::TempDir;
using rostertest::TestClient;
using rostertest::U8;

// Twelve contacts in three groups, five of them online: one away with a
// mood and a phone, one busy on a computer, one with a long name.
const char8_t* kRoster =
    u8"<item jid='z3@mur' name='张三' subscription='both'><group>我的好友</group></item>"
    u8"<item jid='l4@mur' name='李四' subscription='both'><group>我的好友</group></item>"
    u8"<item jid='w5@mur' name='王五' subscription='both'><group>我的好友</group></item>"
    u8"<item jid='z6@mur' name='赵六' subscription='both'><group>我的好友</group></item>"
    u8"<item jid='q7@mur' name='钱七 (老同学) 很长很长的名字' subscription='both'><group>同学/大学</group></item>"
    u8"<item jid='s8@mur' name='孙八' subscription='both'><group>同学/大学</group></item>"
    u8"<item jid='z9@mur' name='周九' subscription='both'><group>同学</group></item>"
    u8"<item jid='w10@mur' name='吴十' subscription='both'><group>同学</group></item>"
    u8"<item jid='a11@mur' name='Alice' subscription='both'></item>"
    u8"<item jid='b12@mur' name='Bob' subscription='both'></item>"
    u8"<item jid='c13@mur' name='Carol' subscription='to'></item>"
    u8"<item jid='d14@mur' name='Dave' subscription='both'><group>MSN</group></item>";

class ContactPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 10; ++i)
      faces.LoadTransparent(GetAppFolder() + "\\Face\\16_" + std::to_string(i) + ".bmp", RGB(255, 0, 255));
    overlays.LoadTransparent(SkinFilePath("FunctionVessel\\away.bmp"), RGB(255, 0, 255));
    overlays.LoadTransparent(SkinFilePath("FunctionVessel\\busy.bmp"), RGB(255, 0, 255));
    host.Create("", WS_POPUP | WS_VISIBLE, CRect(30, 30, 250, 530), nullptr, 0);
    panel = std::make_unique<CContactDlg>(&client.roster, client.GetCommunity(), &host);
    env.faces = &faces;
    env.overlays = &overlays;
    env.ownLocation = [this](int* x, int* y) {
      if (!ownKnown) return false;
      *x = 0;
      *y = 0;
      return true;
    };
    panel->SetHost(&env);
    ASSERT_TRUE(panel->Create(&host));
    panel->MoveWindow(0, 0, 220, 500);
    panel->ShowWindow(SW_SHOW);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  }
  void TearDown() override {
    panel.reset();
    host.DestroyWindow();
  }
  // firstId, when given, is the roster id the first contact gets.
  void LoadRoster(DWORD firstId = 0) {
    ASSERT_EQ(client.roster.DownloadRoster(dir.path().c_str()), 1);
    if (firstId) client.roster.m_dwItemId = firstId;
    client.Feed(std::string("<iq type='result' id='rosterinit'><query xmlns='jabber:iq:roster'>") + U8(kRoster) + "</query></iq>");
    client.Feed(U8(u8"<presence from='z3@mur/win'><show>dnd</show></presence>"));
    client.Feed(U8(u8"<presence from='l4@mur/S60'><show>away</show><vCard><SIGN>开会中</SIGN></vCard></presence>"));
    client.Feed("<presence from='q7@mur/murphone'/>");
    client.Feed("<presence from='a11@mur/win'/>");
    client.Feed("<presence from='z9@mur/linux'/>");
    client.channel.Take();
  }
  DWORD IdOf(const char* jid) { return client.roster.GetID(client.roster.Find(jid, 0)); }

  TempDir dir;
  TestClient client;
  ImageList faces, overlays;
  CWnd host;
  std::unique_ptr<CContactDlg> panel;
  bool ownKnown = false;
  contactstest::ChatWindows chats;
  // What the panel asks of the program.
  contactstest::ContactListHostDouble env;
  // The session the double-clicked conversations open in.
  testsupport::ChatHostDouble session;
};

TEST_F(ContactPanelTest, TitlesStartEmptyAndFollowTheirPanes) {
  EXPECT_EQ(panel->PaneTitleText(0), "  我的联系人(0/0)");
  EXPECT_EQ(panel->PaneTitleText(1), "  陌生人(0)");
  EXPECT_EQ(panel->PaneTitleText(2), "  黑名单(0)");
  EXPECT_EQ(panel->PaneTitleText(3), "  服务(0)");
  LoadRoster();
  panel->RefreshContacts();
  EXPECT_EQ(panel->PaneTitleText(0), "  我的联系人(5/12)");
  // A presence changes one count.
  client.Feed("<presence type='unavailable' from='z9@mur/linux'/>");
  panel->UpdateContact(IdOf("z9@mur"));
  EXPECT_EQ(panel->PaneTitleText(0), "  我的联系人(4/12)");
  // Log-off: every line stays, shown offline, and the title counts nobody
  // online, whatever the roster still holds of the session.
  panel->ClearContacts();
  EXPECT_EQ(panel->PaneTitleText(0), "  我的联系人(0/12)");
  int total = 0, online = 0;
  panel->Tree(0)->GetCounts(&total, &online);
  EXPECT_EQ(total, 12);
  // A domain that is no gateway changes no line; the MSN gateway's does.
  panel->SelectContact("jud.mur");
  panel->Tree(0)->GetCounts(&total, &online);
  EXPECT_EQ(total, 12);
  panel->SelectContact("msn.mur");
  EXPECT_EQ(panel->PaneTitleText(0), "  我的联系人(4/11)");

  panel->AddStranger(CJabberID("stranger1@mur"));
  panel->AddStranger(CJabberID("stranger2@mur"));
  panel->AddStranger(CJabberID("stranger1@mur"));
  EXPECT_EQ(panel->PaneTitleText(1), "  陌生人(2)");
  panel->RemoveStranger(CJabberID("stranger1@mur"));
  EXPECT_EQ(panel->PaneTitleText(1), "  陌生人(1)");
  client.Feed("<iq type='result' id='blacklistinit'><query xmlns='jabber:iq:black'>"
              "<item jid='bad1@mur'/><item jid='bad2@mur'/></query></iq>");
  panel->RefreshBlacklist();
  EXPECT_EQ(panel->PaneTitleText(2), "  黑名单(2)");
  std::vector<std::string> groups;
  panel->GetGroupNames(&groups, nullptr);
  EXPECT_EQ(groups, (std::vector<std::string>{"同学", "我的好友", "其他"}));
}

TEST_F(ContactPanelTest, ServicesInDirectoryOrderAndTheirRoutes) {
  client.Feed(U8(u8"<iq type='result' from='mur'><item xmlns='jabber:iq:browse'>"
                 u8"<service type='robot' name='小秘书' jid='robot.mur'/>"
                 u8"<service type='hidden' name='看不见' jid='hidden.mur'/>"
                 u8"<service type='Robot' jid='news@mur'/>"
                 u8"<service type='community' jid='bare.mur'/>"
                 u8"<service type='community' name='博客' jid='blog.mur'/>"
                 u8"</item></iq>"));
  panel->RefreshServices();
  EXPECT_EQ(panel->PaneTitleText(3), "  服务(4)");
  CContactList* tree = panel->Tree(3);
  std::vector<std::string> lines;
  std::vector<int> images;
  for (HTREEITEM c = tree->GetRootItem(); c; c = tree->GetNextSiblingItem(c)) {
    lines.push_back(tree->GetItemText(c));
    int image = 0, selected = 0;
    tree->GetItemImage(c, image, selected);
    images.push_back(image);
    EXPECT_GE(tree->GetItemData(c), g_id_community);
  }
  // "hidden" never shows; a name-less entry shows its user part; only the
  // exact "robot" has the robot icon.
  EXPECT_EQ(lines, (std::vector<std::string>{"小秘书", "news", "bare.mur", "博客"}));
  CIconMap icons;
  icons.Load(SkinFilePath("FunctionVessel\\Userlist\\Userlist.txt"));
  EXPECT_EQ(images, (std::vector<int>{icons.Find("Robot"), icons.Find("Community"), icons.Find("Community"),
                                      icons.Find("Community")}));

  using contacts::RouteService;
  using contacts::ServiceRoute;
  EXPECT_EQ(RouteService(0x1000001, 0x1000001, 0x1000002, false), ServiceRoute::kBlog);
  EXPECT_EQ(RouteService(0x1000002, 0x1000001, 0x1000002, true), ServiceRoute::kContentPage);
  EXPECT_EQ(RouteService(0x1000002, 0x1000001, 0x1000002, false), ServiceRoute::kNothing);
  EXPECT_EQ(RouteService(0x1000003, 0x1000001, 0x1000002, true), ServiceRoute::kConversation);
  EXPECT_EQ(RouteService(0x1000003, 0, 0, true), ServiceRoute::kConversation) << "no blog, no cms entry";
}

TEST_F(ContactPanelTest, EnterAndEscapeLeaveThePanelInPlace) {
  MSG msg{};
  for (WPARAM key : {WPARAM(VK_TAB), WPARAM(VK_RETURN), WPARAM(VK_ESCAPE)}) {
    msg.message = WM_KEYDOWN;
    msg.wParam = key;
    EXPECT_FALSE(panel->PreTranslateMessage(&msg));
  }
  QTest::keyClick(host.windowHandle(), Qt::Key_Escape);
  QTest::keyClick(host.windowHandle(), Qt::Key_Return);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_NE(panel->m_hWnd, nullptr);
}

TEST_F(ContactPanelTest, DrawingChoicesAndTooltips) {
  LoadRoster();
  panel->RefreshContacts();
  CContactList* tree = panel->Tree(0);
  tree->ExpandAll();
  // Client icon by resource, distance only with both places known.
  CImageDC dc(220, 30);
  TreeDrawContext ctx;
  ctx.dc = &dc;
  ctx.images = tree->GetDrawingImageList();
  ctx.imageWidth = 16;
  ctx.imageHeight = 16;
  auto widthOf = [&](const char* jid, bool distance) {
    HTREEITEM line = tree->Model().FindItemByData(nullptr, IdOf(jid));
    int w = -1;
    if (distance) tree->DrawDistanceIcon(ctx, CRect(20, 0, 200, 22), line, w);
    else tree->DrawClientIcon(ctx, CRect(20, 0, 200, 22), line, w);
    return w;
  };
  EXPECT_EQ(widthOf("z3@mur", false), 18);  // win: pc-audio
  EXPECT_EQ(widthOf("l4@mur", false), 18);  // S60: phone-audio
  EXPECT_EQ(widthOf("q7@mur", false), 18);  // murphone: phone
  EXPECT_EQ(widthOf("z9@mur", false), 0);   // linux: none
  EXPECT_EQ(widthOf("w5@mur", false), 0);   // offline, no resource
  client.Feed("<presence from='z3@mur/win'><show>dnd</show><location x='1000' y='0' time='t' desc='d'/></presence>");
  EXPECT_EQ(widthOf("z3@mur", true), 0) << "the own place is unknown";
  ownKnown = true;
  EXPECT_EQ(widthOf("z3@mur", true), 18);
  EXPECT_EQ(widthOf("w5@mur", true), 0) << "offline: no distance";

  // Tooltips: the name with the mood, "&" doubled; the distance zone.
  std::string tip;
  ASSERT_TRUE(tree->TooltipText(IdOf("l4@mur") | 0x0F000000, &tip));
  EXPECT_EQ(tip, "李四(开会中)");
  ASSERT_TRUE(tree->TooltipText(IdOf("z3@mur"), &tip));
  EXPECT_EQ(tip.rfind("距离约", 0), 0u) << tip;
  ASSERT_TRUE(tree->TooltipText(1, &tip));
  EXPECT_EQ(tip, "点击查看此人的博客");
  EXPECT_FALSE(tree->TooltipText(0x12345, &tip));
}

// The photo service with its location client offline: only what its cache
// holds is shown.
class OfflineSource : public PhotoSource {
 public:
  bool IsOnline() override { return false; }
  std::string PhotoUrl() override { return ""; }
  std::string SessionKey() override { return ""; }
};

TEST_F(ContactPanelTest, PhotosReplaceFacesWhereTheCacheHasThem) {
  // A red photo of z3 (version 2) and bytes that decode to nothing for l4.
  QImage red(16, 16, QImage::Format_RGB32);
  red.fill(QColor(255, 0, 0));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  red.save(&buffer, "PNG");
  PhotoCache cache(dir.path());
  auto store = [&](const char* user, const QByteArray& bytes, int task) {
    const std::string file = cache.PhotoFileName(user, 16);
    std::ofstream(NativePathFromAnsi(file), std::ios::binary).write(bytes.constData(), bytes.size());
    cache.AddPicture(task, user, 16, 2);
    cache.SetFileName(task, file);
    cache.SetLength(task, int(bytes.size()));
    cache.SetState(task, kPhotoDone);
  };
  store("z3", png, 1);
  store("l4", QByteArray("not a picture"), 2);
  OfflineSource source;
  CPictureManage photos(dir.path(), &source);

  LoadRoster();
  env.photos = &photos;
  struct Forget {
    contactstest::ContactListHostDouble& env;
    ~Forget() { env.photos = nullptr; }
  } forget{env};
  CContactList* tree = panel->Tree(0);
  tree->SetHost(&env);
  panel->RefreshContacts();
  auto redPixels = [&](const char* jid) {
    const int index = client.roster.Find(jid, 0);
    client.roster.SetPicKey(index, 2);
    CImageDC dc(60, 22);
    dc.FillSolidRect(0, 0, 60, 22, 0xFFFFFF);
    TreeDrawContext ctx;
    ctx.dc = &dc;
    ctx.data = client.roster.GetID(index);
    tree->DrawItemImage(ctx, CRect(30, 0, 60, 22), tree->Model().FindItemByData(nullptr, IdOf(jid)));
    const QImage image = dc.Image();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y) == QColor(255, 0, 0)) ++n;
    return n;
  };
  EXPECT_GT(redPixels("z3@mur"), 100) << "online with a photo key: the photo";
  EXPECT_EQ(redPixels("l4@mur"), 0) << "bytes that do not decode: the face";
  client.Feed("<presence type='unavailable' from='z3@mur/win'/>");
  EXPECT_EQ(redPixels("z3@mur"), 0) << "offline: the offline face";
  EXPECT_EQ(redPixels("w5@mur"), 0) << "nothing cached";
}

TEST_F(ContactPanelTest, ClicksChooseDoubleClicksOpenAndThePictureOfTheTab) {
  // The roster's first range of ids is nearly used up: all but the first
  // contact get ids of the high range, and behave the same.
  LoadRoster(g_id_special - 1);
  ASSERT_GE(IdOf("l4@mur"), g_id_user_high);
  panel->RefreshContacts();
  client.Feed("<iq type='result' id='blacklistinit'><query xmlns='jabber:iq:black'><item jid='bad1@mur'/>"
              "</query></iq>");
  panel->RefreshBlacklist();
  panel->AddStranger(CJabberID("stranger1@mur"));
  CContactList* tree = panel->Tree(0);
  QWindow* win = host.windowHandle();
  auto pointOf = [&](HTREEITEM line) {
    CRect rc;
    tree->GetItemRect(line, &rc, TRUE);
    return tree->mapTo(&host, QPoint(rc.left + 10, rc.top + rc.Height() / 2));
  };
  // A click on a closed group opens it; a click on a contact chooses it.
  HTREEITEM friends = nullptr;
  for (HTREEITEM c = tree->GetRootItem(); c; c = tree->GetNextSiblingItem(c))
    if (tree->Model().GroupName(c) == "我的好友") friends = c;
  ASSERT_NE(friends, nullptr);
  QTest::mouseClick(win, Qt::LeftButton, {}, pointOf(friends));
  EXPECT_TRUE(tree->GetItemState(friends, TVIS_EXPANDED));
  HTREEITEM lisi = tree->Model().FindItemByData(nullptr, IdOf("l4@mur"));
  QTest::mouseClick(win, Qt::LeftButton, {}, pointOf(lisi));
  EXPECT_EQ(tree->GetSelectedCount(), 1);
  EXPECT_TRUE(tree->IsSelected(IdOf("l4@mur")));
  // A double click opens the conversation.
  QTest::mouseDClick(win, Qt::LeftButton, {}, pointOf(lisi));
  EXPECT_EQ(chats.log.front(), "create 1 l4@mur");
  EXPECT_EQ(chats.Shown(), std::vector<std::string>{"l4@mur 1"});

  PumpUiEvents();
  const std::string dir = UI_SAMPLE_DIR;
  QDir().mkpath(QString::fromStdString(dir));
  EXPECT_TRUE(panel->grab().save(QString::fromStdString(dir + "/contact_panel.png"), "PNG"));
  // The strangers' pane open too.
  panel->Stack()->SendMessage(WM_RUBRIC_CLICK, reinterpret_cast<WPARAM>(panel->Stack()->GetPaneCaption(1)->m_hWnd));
  PumpUiEvents();
  EXPECT_TRUE(panel->grab().save(QString::fromStdString(dir + "/contact_panel_strangers.png"), "PNG"));
}

}  // namespace

namespace {

// A character typed through an input method: a key event with its text.
void TypeText(QWidget* w, const char8_t* text) {
  QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8(reinterpret_cast<const char*>(text)));
  QApplication::sendEvent(w, &press);
}

// Typing a name into the contact tree, as into the system's tree: the
// caret goes to the next shown line that begins with it, and the chosen
// contact follows it; a group line chooses nobody.
TEST_F(ContactPanelTest, TypingANameChoosesItsLine) {
  LoadRoster();
  panel->RefreshContacts();
  CContactList* tree = panel->Tree(0);
  tree->ExpandAll();
  QWindow* win = host.windowHandle();
  CRect rc;
  tree->GetItemRect(tree->GetRootItem(), &rc, TRUE);
  QTest::mouseClick(win, Qt::LeftButton, {}, tree->mapTo(&host, QPoint(rc.left + 10, rc.top + rc.Height() / 2)));
  ASSERT_TRUE(tree->hasFocus());
  ScopedTestClock clock;
  QTest::keyClicks(tree, QStringLiteral("bo"));
  EXPECT_EQ(tree->GetItemText(tree->GetSelectedItem()), "Bob");
  EXPECT_EQ(tree->GetSelectedCount(), 1);
  EXPECT_TRUE(tree->IsSelected(IdOf("b12@mur")));
  clock.Advance(1500);
  TypeText(tree, u8"孙");
  EXPECT_EQ(tree->GetItemText(tree->GetSelectedItem()), "孙八");
  EXPECT_TRUE(tree->IsSelected(IdOf("s8@mur")));
  clock.Advance(1500);
  TypeText(tree, u8"同");
  EXPECT_EQ(tree->Model().GroupName(tree->GetSelectedItem()), "同学");
  EXPECT_EQ(tree->GetSelectedCount(), 0);
}

}  // namespace
