// The gallery renders every control to a PNG file, with the skin of the
// kit's tests.
#include <gtest/gtest.h>

#include <QImage>

#include "tests/support/TestSupport.h"
#include "tests/uikit/UiTestEnv.h"
#include "tools/uikit-gallery/Gallery.h"

using namespace uikittest;

TEST(GalleryTest, RendersEveryControlToPng) {
  testsupport::TempDir out;
  std::vector<std::string> files;
  {
    Gallery gallery(SkinRoot());
    ASSERT_TRUE(gallery.Build());
    files = gallery.RenderPng(out.path());
  }
  ASSERT_GE(files.size(), 20u);
  for (const auto& f : files) {
    QImage img(QString::fromStdString(f));
    EXPECT_FALSE(img.isNull()) << f;
    EXPECT_GT(img.width(), 10) << f;
  }
  EXPECT_EQ(files.back(), out.path() + "/gallery.png");
}
