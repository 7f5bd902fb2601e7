// The contact-photo service against the fake transfer server.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/session/PhotoCache.h"
#include "app/session/PictureManage.h"
#include "app/store/StorePaths.h"
#include "platform/Path.h"
#include "tests/fakes/transfer/FakeTransferServer.h"
#include "tests/shell/RecordingNeighbours.h"
#include "tests/support/TestSupport.h"

using fakes::TransferFault;
using testsupport::TempDir;
using testsupport::WaitFor;

namespace {

// Plays the session that the photo service asks for its online state, address and key. It sends no
// notice when online changes, so a test that goes online must call StartDownloads itself.
class ScriptedSource : public PhotoSource {
 public:
  explicit ScriptedSource(std::string url) : url_(std::move(url)) {}
  bool IsOnline() override { return online.load(); }
  std::string PhotoUrl() override { return url_; }
  // The & is there on purpose: sent unescaped, it would end the parameter early and the server
  // would read only S1D.
  std::string SessionKey() override { return "S1D&x"; }
  std::atomic<bool> online{true};

 private:
  std::string url_;
};

// A photo: a coloured disc with the user's last digit, PNG bytes.
std::string MakePhoto(int size, QColor colour, const QString& mark) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(QColor(235, 240, 248));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(colour);
  p.setPen(Qt::NoPen);
  p.drawEllipse(QRectF(size * 0.1, size * 0.1, size * 0.8, size * 0.8));
  p.setPen(Qt::white);
  QFont f;
  // Half the photo's size but at least 8 pixels: 16 gives 8, 48 gives 24.
  f.setPixelSize(std::max(8, size / 2));
  f.setBold(true);
  p.setFont(f);
  p.drawText(image.rect(), Qt::AlignCenter, mark);
  // Painting has to end before the image is encoded below.
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// The order of the members matters: source takes its address from server, so server is declared
// first. Each service points at source and lives inside a test body, so it is gone before the
// fixture's members are.
struct PhotoTest : ::testing::Test {
  PhotoTest() : source(server.PhotoUrl()) {}
  std::unique_ptr<CPictureManage> Make() {
    return std::make_unique<CPictureManage>(dir.path(), &source);
  }
  // Reads the file on disk, not the list a running service holds in memory.
  std::string Index() { return testsupport::ReadFile(dir.path() + "/PicCache/index.dat"); }

  fakes::FakeTransferServer server;
  TempDir dir;
  ScriptedSource source;
};

// The requests name a JID with server and resource, the later reads just the user part; both have
// to reach the same entry.
TEST_F(PhotoTest, PhotosArriveAndReadBackAtThreeSizes) {
  const int sizes[] = {16, 48, 96};
  for (int s : sizes) server.SetPhoto("20002", s, MakePhoto(s, QColor(70, 130, 200), QStringLiteral("2")));
  auto service = Make();
  for (int s : sizes) EXPECT_EQ(service->GetPicture("20002@mur/win", s, 3), -1);
  // A length is answered once the download has ended: the photo then reads
  // back at once.
  auto readable = [&](int s) {
    const int length = service->GetPicture("20002", s, 3);
    if (length <= 0) return false;
    std::string bytes(static_cast<size_t>(length), '\0');
    return service->ReadPicture("20002", s, bytes.data(), length) == 1;
  };
  ASSERT_TRUE(WaitFor([&] { return readable(96) && readable(16) && readable(48); }));
  // The request carried the user part and the session key, percent-encoded.
  const auto requests = server.http().Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].Query("MURSID"), "S1D&x");

  // The width is 200: three photos of 16, 48 and 96, with 10 pixels before, between and after
  // them. The height leaves 10 above and below the largest.
  QImage sheet(16 + 48 + 96 + 40, 96 + 20, QImage::Format_ARGB32);
  sheet.fill(Qt::white);
  QPainter p(&sheet);
  int x = 10;
  for (int s : sizes) {
    const int length = service->GetPicture("20002", s, 3);
    std::string bytes(static_cast<size_t>(length), '\0');
    ASSERT_EQ(service->ReadPicture("20002", s, bytes.data(), length), 1);
    // A buffer one byte short is refused as a whole; the photo is not cut to fit.
    EXPECT_EQ(service->ReadPicture("20002", s, bytes.data(), length - 1), 0);
    QImage image;
    ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), length));
    EXPECT_EQ(image.width(), s);
    p.drawImage(x, 10, image);
    x += s + 10;
  }
  p.end();
  // QImage::save does not create folders, so the sample folder must exist first.
  QDir().mkpath(QStringLiteral(UI_SAMPLE_DIR));
  ASSERT_TRUE(sheet.save(QStringLiteral(UI_SAMPLE_DIR "/shell-contact-photos.png")));
}

// The cache through the notices of one download: the transfer names the
// file and its length just before it ends, and a reader in between must not
// get a length for bytes that cannot be read yet.
TEST_F(PhotoTest, ALengthOnlyOnceTheDownloadHasEnded) {
  // No service here: the test plays the transfer and picks the ids 7 and 8 itself, which lets it
  // stop between any two notices.
  PhotoCache cache(dir.path());
  const std::string photo = MakePhoto(48, QColor(200, 90, 60), QStringLiteral("3"));
  const std::string file = cache.PhotoFileName("30003", 48);
  // The whole file is on disk from the start, so a 0 from Read further down comes from the entry's
  // state and not from missing bytes.
  ASSERT_TRUE(testsupport::WriteFile(NativePath(file), photo));
  std::vector<char> buffer(photo.size());
  // -1 means the cache has no such entry; once AddPicture has made one, an unfinished download
  // answers 0.
  EXPECT_EQ(cache.GetLength("30003", 48, 1), -1);
  cache.AddPicture(7, "30003", 48, 1);
  cache.SetState(7, kPhotoLoading);
  EXPECT_EQ(cache.GetLength("30003", 48, 1), 0);
  cache.SetFileName(7, file);  // the transfer names its file
  cache.SetLength(7, int(photo.size()));
  // Name and length are both known by now, yet the answer stays 0 because the state still says
  // loading.
  EXPECT_EQ(cache.GetLength("30003", 48, 1), 0);
  EXPECT_EQ(cache.Read("30003", 48, buffer.data(), int(buffer.size())), 0);
  cache.SetState(7, kPhotoDone);  // the end
  ASSERT_EQ(cache.GetLength("30003", 48, 1), int(photo.size()));
  EXPECT_EQ(cache.Read("30003", 48, buffer.data(), int(buffer.size())), 1);
  // A failed download has no length either.
  cache.AddPicture(8, "30004", 48, 1);
  cache.SetLength(8, 0);
  cache.SetState(8, kPhotoFailed);
  EXPECT_EQ(cache.GetLength("30004", 48, 1), 0);
}

TEST_F(PhotoTest, SevenRequestsStartSixAndTheSeventhWhenOneEnds) {
  for (int i = 0; i < 7; ++i) server.SetPhoto("3000" + std::to_string(i), 48, MakePhoto(48, Qt::red, QStringLiteral("x")));
  // Held replies keep the started downloads open, so the counts below cannot change while they are
  // checked.
  server.HoldPhotos(true);
  auto service = Make();
  for (int i = 0; i < 7; ++i) service->RequestPicture("3000" + std::to_string(i), 48, 1, nullptr);
  ASSERT_TRUE(server.http().WaitForRequests(0));
  EXPECT_EQ(service->ActiveCount(), 6);
  // Ids start at 101 and follow the order of the requests, so 107 is the seventh.
  EXPECT_EQ(service->GetRequestState(101), kPhotoLoading);
  EXPECT_EQ(service->GetRequestState(107), kPhotoNew);
  server.HoldPhotos(false);
  ASSERT_TRUE(WaitFor([&] { return service->GetRequestState(107) == kPhotoDone; }));
  // The seventh being done does not prove that the other six are, so the count is waited for
  // separately.
  ASSERT_TRUE(WaitFor([&] { return service->ActiveCount() == 0; }));
}

TEST_F(PhotoTest, ThreeFailuresLeaveTriesThreeAndAFailedEntry) {
  server.SetPhoto("40001", 48, MakePhoto(48, Qt::green, QStringLiteral("4")));
  server.SetPhotoFault("40001", TransferFault::NotFound);
  auto service = Make();
  service->RequestPicture("40001", 48, 2, nullptr);
  // Three counted tries alone could still leave the last one running; the zero active count shows
  // that it has ended.
  ASSERT_TRUE(WaitFor([&] { return service->GetTries(101) == 3 && service->ActiveCount() == 0; }));
  EXPECT_EQ(server.PhotoRequests("40001"), 3);
  EXPECT_EQ(service->GetRequestState(101), kPhotoFailed);
  // Starts as true so that the check below proves ParseIndex cleared it.
  bool damaged = true;
  // The service is still alive here, so the failed entry must reach the disk without waiting for
  // its end.
  auto entries = PhotoCache::ParseIndex(Index(), &damaged);
  EXPECT_FALSE(damaged);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].state, kPhotoFailed);
  // Not started again in this run.
  service->StartDownloads();
  EXPECT_EQ(server.PhotoRequests("40001"), 3);
}

TEST_F(PhotoTest, BadRepliesAndHostileJidsGiveFailedEntriesOnly) {
  server.SetPhoto("50001", 48, MakePhoto(48, Qt::blue, QStringLiteral("5")));
  server.SetPhoto("50002", 48, MakePhoto(48, Qt::blue, QStringLiteral("5")));
  server.SetPhotoFault("50001", TransferFault::NotImage);
  server.SetPhotoFault("50002", TransferFault::Cut);
  auto service = Make();
  // Ids 101 to 105 follow this order. The first two fail through the server's reply, the other
  // three through their names, and the names with a slash must not reach the server at all.
  const char* jids[] = {"50001", "50002", "../etc", "a/b", "x y"};
  for (const char* j : jids) service->RequestPicture(j, 48, 1, nullptr);
  ASSERT_TRUE(WaitFor([&] { return service->GetTries(101) == 3 && service->GetTries(102) == 3; }));
  for (int id = 101; id <= 105; ++id) EXPECT_EQ(service->GetRequestState(id), kPhotoFailed) << id;
  EXPECT_EQ(server.PhotoRequests("../etc") + server.PhotoRequests("a/b"), 0);
  // Nothing but index.dat was left in the cache folder, nothing beside it.
  const QStringList left = QDir(QString::fromStdString(dir.path() + "/PicCache")).entryList(QDir::Files);
  EXPECT_EQ(left, QStringList{QStringLiteral("index.dat")});
  // With files named user_size.pic, "../etc" would have landed here, beside PicCache, as
  // etc_48.pic.
  EXPECT_EQ(QDir(QString::fromStdString(dir.path())).entryList(QDir::Files).size(), 0);
}

TEST_F(PhotoTest, NewVersionReplacesTheFileVersionZeroDoesNothingOfflineWaits) {
  server.SetPhoto("60001", 48, MakePhoto(48, Qt::darkCyan, QStringLiteral("6")));
  source.online = false;
  auto service = Make();
  // Version 0 is not even queued, whereas version 2 below is queued and waits for the connection.
  service->RequestPicture("60001", 48, 0, nullptr);
  EXPECT_EQ(service->QueueLength(), 0);
  service->RequestPicture("60001", 48, 2, nullptr);
  EXPECT_EQ(service->QueueLength(), 1);
  EXPECT_EQ(service->ActiveCount(), 0);
  EXPECT_EQ(server.http().RequestCount(), 0u);
  source.online = true;
  service->StartDownloads();
  ASSERT_TRUE(WaitFor([&] { return service->GetPicture("60001", 48, 2) > 0; }));
  // The name holds user and size but no version, so version 3 will use the same path and the old
  // file has to go first.
  const std::string file = service->CacheFolder() + "60001_48.pic";
  ASSERT_TRUE(FileExists(file));
  // Version 2 is also found by a key holding 23 (contained text).
  EXPECT_GT(service->GetPicture("60001", 48, 2), 0);

  // Version 3: the old file goes, the entry starts again under the new key.
  server.HoldPhotos(true);
  service->RequestPicture("60001", 48, 3, nullptr);
  EXPECT_FALSE(FileExists(file));
  auto entries = service->CacheEntries();
  // Still one entry: the new version took the old one's place instead of being added beside it.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].key, "JID=60001&DIM=48&nPickey=3");
  server.HoldPhotos(false);
  ASSERT_TRUE(WaitFor([&] { return service->GetPicture("60001", 48, 3) > 0; }));
}

TEST_F(PhotoTest, IndexFileBytesAndReloadAndDamage) {
  const std::string photo = MakePhoto(16, Qt::magenta, QStringLiteral("7"));
  server.SetPhoto("70001", 16, photo);
  {
    // The inner scope ends the service before the index file is read and compared.
    auto service = Make();
    service->RequestPicture("70001", 16, 5, nullptr);
    ASSERT_TRUE(WaitFor([&] { return service->GetPicture("70001", 16, 5) > 0; }));
  }
  const std::string key = "JID=70001&DIM=16&nPickey=5";
  const std::string name = dir.path() + "/PicCache/70001_16.pic";
  std::string golden;
  // Low byte first, whatever the machine's own order: the key's length of 26 becomes 1a 00 00 00.
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) golden.push_back(static_cast<char>(v >> (8 * i)));
  };
  // The expected file: the number of entries, then for the entry its photo length, two more
  // numbers, and the key and file name, each preceded by its length in bytes.
  u32(1);
  u32(static_cast<uint32_t>(photo.size()));
  u32(0);
  u32(11);
  u32(static_cast<uint32_t>(key.size()));
  golden += key;
  u32(static_cast<uint32_t>(name.size()));
  golden += name;
  EXPECT_EQ(Index(), golden);

  // Read back in the next run without a download.
  {
    auto service = Make();
    EXPECT_EQ(service->GetPicture("70001", 16, 5), static_cast<int>(photo.size()));
    EXPECT_EQ(service->QueueLength(), 0);
  }
  // A damaged second entry: the first stays, the rest is dropped.
  std::string damaged = golden;
  // The low byte of the count: the file now promises two entries.
  damaged[0] = 2;
  // The second entry has its three numbers and then a key length of 2147483647 with no bytes
  // behind it. The explicit 16 is needed because the text contains zero bytes, which would
  // otherwise end it after the first character.
  damaged += std::string("\x10\0\0\0\0\0\0\0\x0b\0\0\0\xff\xff\xff\x7f", 16);
  testsupport::WriteFile(dir.path() + "/PicCache/index.dat", damaged);
  bool bad = false;
  EXPECT_EQ(PhotoCache::ParseIndex(damaged, &bad).size(), 1u);
  EXPECT_TRUE(bad);
  {
    auto service = Make();
    EXPECT_EQ(service->GetPicture("70001", 16, 5), static_cast<int>(photo.size()));
    // An empty cache at exit would keep the old file: here the list holds
    // one entry, and the file is written back whole.
  }
  EXPECT_EQ(Index(), golden);
}

TEST_F(PhotoTest, AnEmptyCacheKeepsTheOldIndexFile) {
  CreateDirectories(dir.path() + "/PicCache");
  // Three bytes are too few even for the four-byte count, so no entry can be loaded from them.
  testsupport::WriteFile(dir.path() + "/PicCache/index.dat", "old");
  { auto service = Make(); }
  EXPECT_EQ(Index(), "old");
}

TEST_F(PhotoTest, PhotoReadyIsPostedOnlyToLiveWindows) {
  server.SetPhoto("80001", 48, MakePhoto(48, Qt::darkYellow, QStringLiteral("8")));
  server.SetPhoto("80002", 48, MakePhoto(48, Qt::darkYellow, QStringLiteral("8")));
  // Posted messages wait in this queue until PumpPending runs, which lets the test tell posting
  // from a direct call.
  QueueDispatcher loop;
  struct Window : MessageReceiver {
    int ready = 0;
    LRESULT OnWindowMessage(UINT msg, WPARAM, LPARAM) override {
      ready += msg == WM_PHOTO_READY;
      return 0;
    }
  } live, gone, second;
  const HWND liveHwnd = RegisterWindow(&live, &loop);
  const HWND goneHwnd = RegisterWindow(&gone, &loop);
  const HWND secondHwnd = RegisterWindow(&second, &loop);
  server.HoldPhotos(true);
  auto service = Make();
  EXPECT_EQ(service->GetPicture("80001", 48, 1, liveHwnd), -1);
  // 0 and not -1: the entry already exists, so no second download starts, but this window must
  // still get its notice.
  EXPECT_EQ(service->GetPicture("80001", 48, 1, secondHwnd), 0);  // joins the same download
  EXPECT_EQ(service->GetPicture("80002", 48, 1, goneHwnd), -1);
  // The window goes while its download is held, so the end of the download finds a handle that is
  // no longer registered.
  UnregisterWindow(goneHwnd);
  server.HoldPhotos(false);
  ASSERT_TRUE(WaitFor([&] {
    // Waiting for 102 as well makes sure the vanished window's download is over before its count
    // is checked.
    return service->GetRequestState(101) == kPhotoDone && service->GetRequestState(102) == kPhotoDone;
  }));
  EXPECT_EQ(live.ready, 0);  // posted, not sent
  loop.PumpPending();
  EXPECT_EQ(live.ready, 1);
  EXPECT_EQ(second.ready, 1);
  EXPECT_EQ(gone.ready, 0);
  UnregisterWindow(liveHwnd);
  UnregisterWindow(secondHwnd);
}

}  // namespace

namespace {

// Requests and reads from this thread race the library's notices (run under
// ThreadSanitizer in the threaded-test stage).
TEST_F(PhotoTest, RequestsAndReadsRaceTheDownloadNotices) {
  // One photo serves all the users, so a single buffer of its size fits each read.
  const std::string photo = MakePhoto(16, Qt::gray, QStringLiteral("r"));
  for (int i = 0; i < 40; ++i) server.SetPhoto("9" + std::to_string(i), 16, photo);
  // This user never gets a photo, which is why 39 of the 40 is the most that done can reach.
  server.SetPhotoFault("95", TransferFault::NotFound);
  auto service = Make();
  std::vector<char> buffer(photo.size());
  int done = 0;
  for (int round = 0; round < 200 && done < 39; ++round) {
    done = 0;
    for (int i = 0; i < 40; ++i) {
      const std::string jid = "9" + std::to_string(i);
      // Rounds 0 to 99 ask for version 1 and later ones for version 2, so a slow run also replaces
      // entries while notices arrive.
      if (service->GetPicture(jid, 16, 1 + round / 100) > 0 &&
          service->ReadPicture(jid, 16, buffer.data(), static_cast<int>(buffer.size())) == 1) {
        ++done;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(WaitFor([&] { return service->ActiveCount() == 0; }));
  service.reset();  // joins the library's threads while notices may still come
}

}  // namespace
