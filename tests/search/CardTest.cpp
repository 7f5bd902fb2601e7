// The contact card: distances, texts by sex, province and resource, the
// nickname and mood wrapping by width, and the card painted offscreen for
// an online contact with a mood and for an offline one.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <fstream>
#include <string>

#include "app/contacts/search/CardLogic.h"
#include "app/contacts/search/UserInfoWnd.h"
#include "app/session/Globals.h"
#include "app/session/PhotoCache.h"
#include "app/session/PictureManage.h"
#include "app/ui/Skin.h"
#include "app/ui/UiRuntime.h"
#include "app/ui/UiText.h"
#include "app/uikit/DialogXP.h"
#include "tests/support/TestSupport.h"
#include "platform/Clock.h"

namespace {

// Every byte one pixel wide: a Chinese character is 2.
int Bytes(const std::string& s) { return int(s.size()); }

TEST(CardLogic, TextsDistancesAndLogins) {
  EXPECT_EQ(card::DistanceText(999), "距离约小于1公里");
  EXPECT_EQ(card::DistanceText(1000), "相距约1公里");
  EXPECT_EQ(card::DistanceText(2999), "相距约2公里");
  EXPECT_STREQ(card::SexText(1), "男");
  EXPECT_STREQ(card::SexText(0), "女");
  EXPECT_STREQ(card::SexText(3), "保密");
  EXPECT_EQ(card::ProvinceText(32), "江苏");
  EXPECT_EQ(card::ProvinceText(81), "其它");
  EXPECT_EQ(card::ProvinceText(0), "其它");
  EXPECT_EQ(card::LoginFor("win").image, 5);
  EXPECT_EQ(card::LoginFor("WIN").image, 3);  // another case is a phone
  EXPECT_EQ(card::LoginFor("ppc").image, 4);
  EXPECT_STREQ(card::LoginFor("S60").text, "手机登录");
}

TEST(CardLogic, NicknameAndMoodWrapping) {
  // A nickname twice as wide as its place: the second line continues right
  // after the first, which ends with the character that went over.
  auto [first, second] = card::NickLines("一二三四五六", 6, Bytes);
  EXPECT_EQ(first, "一二三四");
  EXPECT_EQ(second, "五六");
  EXPECT_EQ(card::NickLines("一二", 6, Bytes).second, "");
  // "近况：" is 6 bytes: a mood 1 to 4 pixels over the width stays on one line.
  EXPECT_EQ(card::MoodLines("abcd", 6, Bytes).size(), 1u);
  std::vector<std::string> lines = card::MoodLines("一二三四五", 8, Bytes);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "近况：一");
  EXPECT_EQ(lines[1], "二三四五");
  EXPECT_TRUE(card::MoodLines("", 100, Bytes).empty());
}

// The program's skin and 48-pixel faces, as the main window loads them.
void LoadSkinAndFaces() {
  static bool done = false;
  if (done) return;
  done = true;
  DialogSkin().Load("Interface\\Dialog.ini");
  BuildShellGlobals();
  for (int i = 0; i < 8; ++i)
    g_face_lists[1].LoadTransparent(GetAppFolder() + "\\Face\\48_" + std::to_string(i) + ".bmp", 0xFF00FF);
}

class OfflineSource : public PhotoSource {
 public:
  bool IsOnline() override { return false; }
  std::string PhotoUrl() override { return ""; }
  std::string SessionKey() override { return ""; }
};

// A 48-pixel photo of a user in the photo cache (version 2).
void CachePhoto(const std::string& folder, const char* user, const QByteArray& bytes) {
  PhotoCache cache(folder);
  const std::string file = cache.PhotoFileName(user, 48);
  std::ofstream(NativePathFromAnsi(file), std::ios::binary).write(bytes.constData(), bytes.size());
  cache.AddPicture(1, user, 48, 2);
  cache.SetFileName(1, file);
  cache.SetLength(1, int(bytes.size()));
  cache.SetState(1, kPhotoDone);
}

QByteArray PhotoBytes() {
  // A portrait: a warm background and a face-like disc.
  QImage img(48, 48, QImage::Format_RGB32);
  img.fill(QColor(250, 214, 165));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(86, 120, 180));
  p.drawEllipse(QRectF(6, 30, 36, 30));
  p.setBrush(QColor(255, 228, 196));
  p.drawEllipse(QRectF(14, 8, 20, 24));
  p.end();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "PNG");
  return png;
}

int Count(const QImage& image, const QRect& area, QColor colour) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (image.pixelColor(x, y) == colour) ++n;
  return n;
}

TEST(CardWindow, PhotoMoodRoundedCornersAndOffline) {
  LoadSkinAndFaces();
  testsupport::TempDir dir;
  CachePhoto(dir.path(), "100200", PhotoBytes());
  OfflineSource source;
  CPictureManage photos(dir.path(), &source);

  UserInfoWnd card;
  card.SetPhotoService(&photos);
  ASSERT_TRUE(card.Create(CRect(100, 100, 340, 324)));
  UserInfoWnd::Presence online;
  online.show = 1;
  online.mood = "周末有人去爬山吗？一起去吧，早上八点地铁口集合";
  online.resource = "win";
  online.distanceKnown = true;
  online.metres = 2999;
  card.SetPresenceSource([&](const std::string&) { return online; });
  card.SetUser({.jid = "100200@mur/win", .nick = "小雅", .sex = 0, .age = 24, .region = 32, .published = 0, .icon = 5,
                .image = -1, .pic = 2, .picIgnore = 0});
  card.ShowWindow(SW_SHOW);
  PumpUiEvents();
  const QString samples = QStringLiteral(UI_SAMPLE_DIR "/search");
  QDir().mkpath(samples);
  const QImage shot = card.grab().toImage();
  shot.save(samples + QStringLiteral("/contact-card.png"), "PNG");
  EXPECT_EQ(card.LinkText(UserInfoWnd::kLinkPosition), "相距约2公里");
  // The cached photo stands in the head, not the face.
  EXPECT_GT(Count(shot, QRect(14, 19, 48, 48), QColor(250, 214, 165)), 100);
  // The window is a rounded rectangle: its corner pixels are outside it.
  const QRegion mask = card.mask();
  ASSERT_FALSE(mask.isEmpty());
  EXPECT_FALSE(mask.contains(QPoint(0, 0)));
  EXPECT_FALSE(mask.contains(QPoint(card.width() - 1, card.height() - 1)));
  EXPECT_TRUE(mask.contains(QPoint(card.width() / 2, 0)));

  // An offline contact whose photo is not cached: its face, the rows, the
  // separator and the two links only.
  UserInfoWnd::Presence offline;
  card.SetPresenceSource([&](const std::string&) { return offline; });
  card.SetUser({.jid = "100301@mur", .nick = "王工", .sex = 1, .age = 38, .region = 32, .published = 0, .icon = 3,
                .image = -1, .pic = 4, .picIgnore = 0});
  PumpUiEvents();
  const QImage second = card.grab().toImage();
  second.save(samples + QStringLiteral("/contact-card-offline.png"), "PNG");
  EXPECT_EQ(Count(second, QRect(14, 19, 48, 48), QColor(250, 214, 165)), 0);
  EXPECT_EQ(card.LinkText(UserInfoWnd::kLinkPosition), "查看位置");
  EXPECT_EQ(card.LinkText(UserInfoWnd::kLinkSpace), "查看个人空间");
  EXPECT_TRUE(photos.IsQueued("100301", 48)) << "the missing photo is asked for";
  card.DestroyWindow();
}

}  // namespace

namespace {

class CountingCard : public UserInfoWnd {
 public:
  int paints = 0;

 protected:
  void OnPaint() override {
    ++paints;
    UserInfoWnd::OnPaint();
  }
};

TEST(CardWindow, PhotoReadyRepaintsAfter100Milliseconds) {
  ScopedTestClock clock;
  CountingCard card;
  ASSERT_TRUE(card.Create(CRect(100, 100, 340, 324)));
  card.SetPresenceSource([](const std::string&) { return UserInfoWnd::Presence(); });
  card.SetUser({.jid = "100301@mur", .nick = "王工", .sex = 1, .age = 38, .region = 32, .published = 0, .icon = 3,
                .image = -1, .pic = 7, .picIgnore = 0});
  card.ShowWindow(SW_SHOW);
  auto settle = [] { PumpUiUntil([] { return false; }, 30); };
  settle();
  const int before = card.paints;
  card.SendMessage(WM_USER + 203, 0, 0);
  settle();
  EXPECT_EQ(card.paints, before) << "no repaint before the timer";
  clock.Advance(99);
  settle();
  EXPECT_EQ(card.paints, before);
  clock.Advance(1);
  EXPECT_TRUE(PumpUiUntil([&] { return card.paints > before; }, testsupport::kLongWaitMs));
  card.DestroyWindow();
}

}  // namespace
