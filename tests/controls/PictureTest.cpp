// The animated picture: loading, frame timing on the host's Repaint calls,
// sharing of decoded frames, fitting through the site, and bad files.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QBuffer>
#include <algorithm>
#include <QPainter>

#include "controls/include/ControlHost.h"
#include "controls/include/IPictureObject.h"
#include "controls/picture/GifDelays.h"
#include "controls/picture/PictureFrames.h"
#include "controls/picture/PictureObject.h"
#include "platform/Path.h"
#include "tests/controls/ControlsTestEnv.h"
#include "tests/support/TestSupport.h"

using namespace controlstest;

namespace {

// Holds one control through two interfaces, each with its own reference, together with a site for
// tests that need one. The site is not attached here, since some tests depend on what a control
// does before it has one.
struct Picture {
  Picture() {
    EXPECT_EQ(S_OK, CreateControl(CLSID_PictureObject, IID_IPictureObject,
                                  reinterpret_cast<void**>(&pic)));
    EXPECT_EQ(S_OK, pic->QueryInterface(IID_IControlView, reinterpret_cast<void**>(&view)));
  }
  ~Picture() {
    // The site is a member of this struct, so it is detached before the references go; a control
    // kept alive elsewhere would otherwise point at a destroyed site.
    view->SetSite(nullptr);
    view->Release();
    pic->Release();
  }
  HRESULT Load(const std::string& file) {
    return pic->LoadPicture(QString::fromStdString(file).toStdU16String());
  }
  int32_t Animated() {
    // Starts at -1, which is neither answer, so a call that leaves the value unwritten shows up in
    // the comparison.
    int32_t a = -1;
    pic->IsAnimatedGIF(&a);
    return a;
  }
  // The GIFs written here fill each frame with one colour, so a single pixel tells which frame is
  // showing.
  QRgb Colour() { return DrawControl(view).pixel(1, 1); }
  IPictureObject* pic = nullptr;
  IControlView* view = nullptr;
  RecordingSite site;
};

std::string WriteGif(const testsupport::TempDir& dir, const std::string& name,
                     const std::vector<int>& colours, const std::vector<int>& delays) {
  const std::string path = dir.File(name);
  testsupport::WriteFile(path, MakeGif(6, 4, colours, delays));
  return path;
}

// The Repaint calls (1-based) at which the site was asked to redraw.
std::vector<int> ChangeCalls(Picture& p, int calls) {
  std::vector<int> at;
  p.view->SetSite(&p.site);
  for (int i = 1; i <= calls; ++i) {
    // Counts are compared around each call rather than reset, so redraws from attaching the site
    // or from earlier calls are not mistaken for this one's.
    const int before = p.site.views;
    p.pic->Repaint();
    if (p.site.views != before) at.push_back(i);
  }
  return at;
}

}  // namespace

TEST(GifDelaysTest, ReadsTheGraphicControlExtensions) {
  struct Case {
    std::vector<int> written;
    std::vector<uint32_t> read;
  } cases[] = {
      {{3, 3, 10}, {3, 3, 10}},
      {{10, 0, 5}, {10, 0, 5}},
      {{-1, 7, -1}, {0, 7, 0}},  // frames without an extension
      {{-1}, {0}},
  };
  for (const auto& c : cases) {
    const std::string gif = MakeGif(3, 2, std::vector<int>(c.written.size(), 1), c.written);
    std::vector<uint32_t> delays;
    EXPECT_TRUE(picture::ReadGifDelays(reinterpret_cast<const uint8_t*>(gif.data()), gif.size(), &delays));
    EXPECT_EQ(c.read, delays);
  }
  // A stream cut inside its third image gives the two complete ones; bytes
  // that are no GIF give nothing.
  const std::string gif = MakeGif(3, 2, {1, 2, 3}, {4, 5, 6});
  std::vector<uint32_t> delays;
  // Each 3 x 2 frame packs 6 * 6 + 3 = 39 bits into 5 data bytes. Dropping 6 bytes removes the
  // trailer, the block terminator and four of those five, so the third frame's delay of 6 is
  // present in the stream but must not be reported.
  EXPECT_TRUE(picture::ReadGifDelays(reinterpret_cast<const uint8_t*>(gif.data()), gif.size() - 6, &delays));
  EXPECT_EQ((std::vector<uint32_t>{4, 5}), delays);
  const std::string junk = "\x89PNG\r\n\x1a\n0000000000";
  EXPECT_FALSE(picture::ReadGifDelays(reinterpret_cast<const uint8_t*>(junk.data()), junk.size(), &delays));
  EXPECT_TRUE(delays.empty());
  EXPECT_FALSE(picture::ReadGifDelays(nullptr, 0, &delays));
}

TEST(PictureObjectTest, TellsAnimatedGifsFromStillPictures) {
  testsupport::TempDir dir;
  const std::string png = dir.File("still.png");
  QImage img(5, 5, QImage::Format_RGB32);
  img.fill(Qt::red);
  ASSERT_TRUE(img.save(QString::fromStdString(png), "PNG"));
  struct Case {
    std::string file;
    int32_t animated;
  } cases[] = {
      {WriteGif(dir, "three.gif", {1, 2, 3}, {3, 3, 10}), 1},
      {WriteGif(dir, "one.gif", {1}, {5}), 0},
      {png, 0},
  };
  for (const auto& c : cases) {
    Picture p;
    ASSERT_EQ(S_OK, p.Load(c.file)) << c.file;
    EXPECT_EQ(c.animated, p.Animated()) << c.file;
  }
  Picture empty;
  EXPECT_EQ(0, empty.Animated());
}

TEST(PictureObjectTest, FramesChangeWhenTheirDelayHasPassed) {
  testsupport::TempDir dir;
  struct Case {
    std::vector<int> delays;
    // Running sums of the delays, with a delay of 0 or none counted as 1: for 3, 3, 10 the first
    // round changes at 3, 6 and 16, and the next at 19, 22 and 32.
    std::vector<int> changes;  // Repaint calls that change the frame
  } cases[] = {
      {{3, 3, 10}, {3, 6, 16, 19, 22, 32}},  // and wraps to the first frame
      {{10, 0, 5}, {10, 11, 16, 26}},        // a delay of 0 is one step
      {{-1, -1, 2}, {1, 2, 4, 5}},           // no delay entry: one step
  };
  int n = 0;
  for (const auto& c : cases) {
    Picture p;
    ASSERT_EQ(S_OK, p.Load(WriteGif(dir, "d" + std::to_string(n++) + ".gif", {1, 2, 3}, c.delays)));
    const int calls = c.changes.back();
    EXPECT_EQ(c.changes, ChangeCalls(p, calls));
  }

  // The frame drawn follows: red, green, blue, red.
  Picture p;
  ASSERT_EQ(S_OK, p.Load(WriteGif(dir, "rgb.gif", {1, 2, 3}, {3, 3, 10})));
  // The first colour is taken before any Repaint; the others follow calls 3, 6 and 16, the last of
  // which completes the round of 3 + 3 + 10 steps and returns to frame 0.
  std::vector<QRgb> seen{p.Colour()};
  for (int call = 1; call <= 16; ++call) {
    p.pic->Repaint();
    if (call == 3 || call == 6 || call == 16) seen.push_back(p.Colour());
  }
  EXPECT_EQ((std::vector<QRgb>{kGifColours[1], kGifColours[2], kGifColours[3], kGifColours[1]}), seen);
  EXPECT_EQ(0u, static_cast<CPictureObject*>(p.pic)->CurrentFrame());
}

// Steps taken at once land where as many Repaint calls would, with one
// redraw, and tell the steps to the next change.
TEST(PictureObjectTest, StepsTakenAtOnceMatchRepaintCalls) {
  testsupport::TempDir dir;
  const std::string gif = WriteGif(dir, "steps.gif", {1, 2, 3}, {3, 3, 10});
  struct Case {
    // These are passed to Advance one after another on the same control. For 2, 1, 2 the first
    // call leaves 1 step, the second moves to frame 1 with 3 left, and the third leaves 1. For
    // 16007 the remainder after 1000 rounds is 7: 3 + 3 steps pass two frames and 1 is spent in
    // frame 2, leaving 9 of its 10.
    std::vector<uint32_t> advances;
    // Compared only for totals below 100000; the last row is there for its redraw count.
    uint32_t frame, left;
    int redraws;
  } cases[] = {
      {{0}, 0, 3, 0},
      {{2}, 0, 1, 0},
      {{3}, 1, 3, 1},
      {{2, 1, 2}, 1, 1, 1},
      {{16}, 0, 3, 1},            // a whole round
      {{16 * 1000 + 7}, 2, 9, 1},  // many rounds cost one
      {{0xFFFFFFFFu, 0xFFFFFFFFu}, 0, 0, 2},
  };
  for (const Case& c : cases) {
    Picture stepped, repainted;
    ASSERT_EQ(S_OK, stepped.Load(gif));
    ASSERT_EQ(S_OK, repainted.Load(gif));
    stepped.view->SetSite(&stepped.site);
    uint32_t left = 0;
    // 64 bits wide because the two largest advances together exceed 32 bits.
    uint64_t total = 0;
    for (uint32_t n : c.advances) {
      EXPECT_EQ(S_OK, stepped.pic->Advance(n, &left));
      total += n;
    }
    const auto* obj = static_cast<CPictureObject*>(stepped.pic);
    // The Repaint control has to be stepped one call at a time, so huge totals are left out; 16007
    // still goes through.
    if (total < 100000) {
      for (uint64_t i = 0; i < total; ++i) repainted.pic->Repaint();
      EXPECT_EQ(obj->CurrentFrame(), static_cast<CPictureObject*>(repainted.pic)->CurrentFrame()) << total;
      EXPECT_EQ(c.frame, obj->CurrentFrame()) << total;
      EXPECT_EQ(c.left, left) << total;
    }
    // One redraw per Advance that passes a change, even when whole rounds bring it back to the
    // frame it began on, as 16 steps do.
    EXPECT_EQ(c.redraws, stepped.site.views) << total;
  }
  // An empty control never changes.
  Picture empty;
  uint32_t left = 0;
  EXPECT_EQ(S_OK, empty.pic->Advance(5, &left));
  EXPECT_EQ(IPictureObject::kNoFrameChange, left);
}

TEST(PictureObjectTest, StillPictureRedrawsOncePerDelay) {
  testsupport::TempDir dir;
  Picture p;
  ASSERT_EQ(S_OK, p.Load(WriteGif(dir, "one.gif", {2}, {4})));
  // With one frame the index has nowhere to go, yet the site is still asked to redraw each time
  // the delay of 4 runs out.
  EXPECT_EQ((std::vector<int>{4, 8}), ChangeCalls(p, 8));
}

TEST(PictureObjectTest, SizeChangeReportsOnceThereIsASite) {
  testsupport::TempDir dir;
  const std::string gif = WriteGif(dir, "a.gif", {1, 2}, {1, 1});
  Picture p;
  int32_t cx = 0, cy = 0;
  p.view->GetExtent(&cx, &cy);
  EXPECT_EQ(QSize(20, 20), QSize(cx, cy));
  p.pic->SizeChange();  // empty: nothing
  ASSERT_EQ(S_OK, p.Load(gif));
  p.view->GetExtent(&cx, &cy);
  EXPECT_EQ(QSize(6, 4), QSize(cx, cy));
  p.pic->SizeChange();  // no site yet: nothing reported, tried again later
  p.view->SetSite(&p.site);
  // Attaching the site reports nothing by itself; the next SizeChange does, and the one after it
  // stays silent because the size was already reported.
  EXPECT_TRUE(p.site.sizes.empty());
  p.pic->SizeChange();
  p.pic->SizeChange();
  EXPECT_EQ((std::vector<QSize>{{6, 4}}), p.site.sizes);

  // Loaded with a site: fitted at once.
  Picture q;
  q.view->SetSite(&q.site);
  ASSERT_EQ(S_OK, q.Load(gif));
  EXPECT_EQ((std::vector<QSize>{{6, 4}}), q.site.sizes);
}

TEST(PictureObjectTest, UnLoadAndBadFilesShowThePlaceholder) {
  testsupport::TempDir dir;
  const std::string gif = MakeGif(6, 4, {1, 2, 3}, {1, 1, 1});
  testsupport::WriteFile(dir.File("empty.gif"), "");
  testsupport::WriteFile(dir.File("corrupt.gif"), "GIF89a\x10\x00\x10\x00\xff\x00\x00garbage");
  // The header and screen descriptor take 13 bytes and the colour table 12, so 20 bytes end inside
  // the table, before any image.
  testsupport::WriteFile(dir.File("cut.gif"), gif.substr(0, 20));
  testsupport::WriteFile(dir.File("text.gif"), "not a picture at all");
  for (const char* name : {"missing.gif", "empty.gif", "corrupt.gif", "cut.gif", "text.gif"}) {
    Picture p;
    p.view->SetSite(&p.site);
    EXPECT_EQ(E_INVALIDARG, p.Load(dir.File(name))) << name;
    for (int i = 0; i < 5; ++i) p.pic->Repaint();
    p.pic->SizeChange();
    EXPECT_EQ(0, p.site.views) << name;
    EXPECT_TRUE(p.site.sizes.empty()) << name;
    // DrawControl fills the image with white first, so a black corner means the placeholder was
    // drawn.
    EXPECT_EQ(qRgb(0, 0, 0), DrawControl(p.view).pixel(0, 0)) << name;
  }
  Picture p;
  EXPECT_EQ(E_INVALIDARG, p.pic->LoadPicture(u""));

  // Loaded, then unloaded: back to the placeholder, and Repaint does nothing.
  testsupport::WriteFile(dir.File("ok.gif"), gif);
  ASSERT_EQ(S_OK, p.Load(dir.File("ok.gif")));
  EXPECT_EQ(kGifColours[1], p.Colour());
  EXPECT_EQ(S_OK, p.pic->UnLoad());
  // The frames had delays of 1, so if they survived UnLoad each Repaint would ask for a redraw.
  p.view->SetSite(&p.site);
  for (int i = 0; i < 5; ++i) p.pic->Repaint();
  EXPECT_EQ(0, p.site.views);
  EXPECT_EQ(0, p.Animated());
  QImage placeholder = DrawControl(p.view, QSize(140, 30));
  EXPECT_EQ(qRgb(0, 0, 0), placeholder.pixel(0, 0));
  SaveSample(placeholder, "picture_placeholder");
  // A second load after an unload starts again at the first frame.
  ASSERT_EQ(S_OK, p.Load(dir.File("ok.gif")));
  EXPECT_EQ(kGifColours[1], p.Colour());
}

TEST(PictureFramesTest, OneDecodePerFileWhileControlsHoldIt) {
  testsupport::TempDir dir;
  const std::string file = WriteGif(dir, "shared.gif", {1, 2}, {2, 2});
  // Only growth from here is compared, since earlier tests in the same process decode files too.
  const uint64_t before = picture::PictureDecodeCount();
  std::vector<CPictureObject*> pics;
  for (int i = 0; i < 20; ++i) {
    pics.push_back(new CPictureObject);
    ASSERT_EQ(S_OK, pics.back()->LoadPicture(QString::fromStdString(file).toStdU16String()));
  }
  EXPECT_EQ(before + 1, picture::PictureDecodeCount());
  for (auto* p : pics) static_cast<IPictureObject*>(p)->Release();
  // Nobody holds it any more: the next load reads the file again.
  auto frames = picture::LoadPictureFrames(QString::fromStdString(file));
  ASSERT_TRUE(frames);
  EXPECT_EQ(before + 2, picture::PictureDecodeCount());
  EXPECT_EQ(2u, frames->frames.size());
}

TEST(PictureObjectTest, RegistersAsItsLibraryDoes) {
  // The library's own registration, into a registration file elsewhere: the
  // library is named by its full path there.
  testsupport::TempDir dir;
  const std::string lib = PathJoin(ProgramFolder(), "libVistrel.so");
  void* handle = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, handle) << dlerror();
  auto reg = reinterpret_cast<HRESULT (*)()>(dlsym(handle, "DllRegisterServer"));
  auto unreg = reinterpret_cast<HRESULT (*)()>(dlsym(handle, "DllUnregisterServer"));
  ASSERT_TRUE(reg && unreg);
  // Set before registering, so the entries go into the temporary folder. The checks from here on
  // are EXPECTs, so a failure still reaches the call at the end that sets the file again.
  SetControlRegistryFile(dir.File("controls.reg"));
  EXPECT_EQ(S_OK, reg());
  const std::string text = testsupport::ReadFile(dir.File("controls.reg"));
  // The slash after the equals sign shows that the entry holds an absolute path.
  EXPECT_NE(std::string::npos, text.find("{A5CA620D-6C7D-432C-9B42-D6DE2B0F9C76}=/")) << text;
  EXPECT_NE(std::string::npos, text.find("Vistrel.PictureObject.1={A5CA620D-6C7D-432C-9B42-D6DE2B0F9C76}"));
  IPictureObject* pic = nullptr;
  EXPECT_EQ(S_OK, CreateControl(CLSID_PictureObject, IID_IPictureObject, reinterpret_cast<void**>(&pic)));
  if (pic) pic->Release();
  EXPECT_EQ(S_OK, unreg());
  EXPECT_EQ("", testsupport::ReadFile(dir.File("controls.reg")));
  EXPECT_EQ(REGDB_E_CLASSNOTREG,
            CreateControl(CLSID_PictureObject, IID_IPictureObject, reinterpret_cast<void**>(&pic)));
  SetControlRegistryFile("");
}

TEST(PictureObjectTest, WritesTheFramesOfAnEmoticon) {
  // The skin's emoticon, stepped as the transcript steps it: every frame it
  // shows goes into one strip (ui-samples/controls/picture_frames.png).
  Picture p;
  ASSERT_EQ(S_OK, p.Load(PathJoin(ProgramFolder(), "Image/Brow/smile.gif")));
  EXPECT_EQ(1, p.Animated());
  int32_t cx = 0, cy = 0;
  p.view->GetExtent(&cx, &cy);
  p.view->SetSite(&p.site);
  std::vector<QImage> frames{DrawControl(p.view)};
  for (int call = 0; call < 2000; ++call) {
    const int before = p.site.views;
    p.pic->Repaint();
    if (p.site.views == before) continue;
    // The round is complete; leaving before the push keeps the first frame from appearing twice.
    if (static_cast<CPictureObject*>(p.pic)->CurrentFrame() == 0) break;
    frames.push_back(DrawControl(p.view));
  }
  ASSERT_GE(frames.size(), 2u);
  QImage strip(int(frames.size()) * (cx + 4), cy, QImage::Format_RGB32);
  strip.fill(Qt::white);
  QPainter painter(&strip);
  for (size_t i = 0; i < frames.size(); ++i) painter.drawImage(int(i) * (cx + 4), 0, frames[i]);
  painter.end();
  SaveSample(strip.scaled(strip.size() * 2), "picture_frames");
  // A frame index that moves while the same image is drawn would pass the checks above, so at
  // least one later frame must differ from the first.
  EXPECT_TRUE(std::any_of(frames.begin() + 1, frames.end(),
                          [&](const QImage& f) { return f != frames.front(); }));
}
