// The attachment tile: its text and size, the progress bar, the placeholder,
// and creation through the factory (which tests can make fail).
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPainter>

#include "controls/attachment/AttachmentObject.h"
#include "controls/attachment/FileIcon.h"
#include "controls/attachment/TileLayout.h"
#include "controls/include/ControlHost.h"
#include "controls/include/IAttachmentObject.h"
#include "controls/include/IPictureObject.h"
#include "tests/controls/ControlsTestEnv.h"
#include "tests/support/TestSupport.h"

using namespace controlstest;

namespace {

// Pixels are compared for exact equality, so a blended green at an edge would not be counted.
const QRgb kGreen = qRgb(0, 255, 0);

// Owns one reference and releases it at the end of the scope. It must not be copied, as both
// copies would release, and out() overwrites p without releasing, so each Ref takes only one
// object.
template <class T>
struct Ref {
  T* p = nullptr;
  ~Ref() {
    if (p) p->Release();
  }
  T* operator->() const { return p; }
  void** out() { return reinterpret_cast<void**>(&p); }
};

// A tile created as the program creates it, with its view and a site.
struct Tile {
  // Uses EXPECT because the ASSERT macros return from the function, which a constructor does not
  // allow.
  Tile() {
    EXPECT_EQ(S_OK, CreateControl(CLSID_AttachmentObject, IID_IAttachmentObject, tile.out()));
    EXPECT_EQ(S_OK, tile->QueryInterface(IID_IControlView, view.out()));
    view->SetSite(&site);
  }
  ~Tile() {
    // The site is declared last and so destroyed first, while view and tile still hold the
    // control; detaching it here keeps the control from using a dead site.
    if (view.p) view->SetSite(nullptr);
  }
  QSize Extent() {
    int32_t cx = 0, cy = 0;
    view->GetExtent(&cx, &cy);
    return QSize(cx, cy);
  }
  Ref<IAttachmentObject> tile;
  Ref<IControlView> view;
  RecordingSite site;
};

// Measures with the controls' own font, so expected widths follow whatever font the machine
// provides instead of fixed numbers.
int TextWidth(const std::u16string& text) {
  return QFontMetrics(controls::ControlFont()).horizontalAdvance(QString::fromStdU16String(text));
}

// Green pixels in the bar's middle row.
int GreenRun(const QImage& img) {
  // Six rows above the bottom lies inside the bar, whose fill covers the rows from height - 11 to
  // height - 3.
  const int y = img.height() - 6;
  int run = 0;
  for (int x = 0; x < img.width(); ++x)
    if (img.pixel(x, y) == kGreen) ++run;
  return run;
}

}  // namespace

TEST(TileLayoutTest, SplitsPathsAndFormatsSizes) {
  struct Case {
    // The split is at the last dot of the last component, with slash and backslash both ending a
    // directory. A dot in a directory name is ignored, and a name that begins with its only dot is
    // all extension.
    std::u16string path, name, ext;
  } cases[] = {
      {u"/home/u/报告.txt", u"报告", u".txt"}, {u"C:\\Files\\a.b.zip", u"a.b", u".zip"},
      {u"/home/u/.bashrc", u"", u".bashrc"},  {u"README", u"README", u""},
      {u"/tmp/dir.d/file", u"file", u""},
  };
  for (const auto& c : cases) {
    const tile::PathParts p = tile::SplitPath(c.path);
    EXPECT_EQ(c.name, p.name);
    EXPECT_EQ(c.ext, p.ext);
  }
  // The size is bytes / 1024 with three decimals: 1536 gives 1.500, and 1 gives 0.00098, rounded
  // to 0.001. The largest 32-bit length gives 4194303.999 and rounds up to 4194304.000. A length
  // of zero adds no size at all.
  EXPECT_EQ(u"a.txt(1.500K)", tile::SizeText(u"a.txt", 1536));
  EXPECT_EQ(u"a.txt", tile::SizeText(u"a.txt", 0));
  EXPECT_EQ(u"a(0.001K)", tile::SizeText(u"a", 1));
  EXPECT_EQ(u"a(4194304.000K)", tile::SizeText(u"a", 0xFFFFFFFFu));
}

TEST(TileLayoutTest, BarFillUsesWideArithmetic) {
  // Tile from 0 to 105: the inside runs from 3 to 103 (100 pixels).
  struct Case {
    uint32_t transmitted, length;
    // The edge is 3 + 100 * transmitted / length, rounded down: 50 of 100 gives 53, and the last
    // case gives 3 + 99 = 102, not quite full. More than the length stops at 103, a length of zero
    // counts as full, and -1 means that no fill is drawn.
    int right;
  } cases[] = {
      {0, 100, -1},          {50, 100, 53},          {100, 100, 103}, {150, 100, 103},
      {5, 0, 103},           {0x40000000u, 0x80000000u, 53},
      {0xFFFFFFFEu, 0xFFFFFFFFu, 102},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.right, tile::BarFillRight(0, 105, c.transmitted, c.length)) << c.transmitted;
}

TEST(AttachmentTileTest, SizeFollowsTextLengthAndTransfer) {
  Tile t;
  EXPECT_EQ(QSize(32, 32), t.Extent());  // nothing set yet
  t.tile->put_filename(u"/nowhere/季度报告-final.txt");
  // Only the last path component is shown and measured. The path does not exist, so the tile must
  // not need the file itself.
  EXPECT_EQ(QSize(TextWidth(u"季度报告-final.txt"), 48), t.Extent());
  t.tile->put_filelength(1536);
  const int withSize = TextWidth(u"季度报告-final.txt(1.500K)");
  EXPECT_EQ(QSize(withSize, 48), t.Extent());
  EXPECT_EQ(u"季度报告-final.txt(1.500K)", static_cast<CAttachmentObject*>(t.tile.p)->TileText());

  // Drops the sizes reported while the name and length were set, leaving only those caused by the
  // transfer.
  t.site.sizes.clear();
  t.tile->start_transmit();
  int32_t on = 0;
  t.tile->is_transmiting(&on);
  EXPECT_EQ(1, on);
  // The bar adds 12 rows below the 48 of the idle tile; the width stays, since it comes from the
  // text.
  EXPECT_EQ(QSize(withSize, 60), t.Extent());
  t.tile->end_transmit();
  EXPECT_EQ(QSize(withSize, 48), t.Extent());
  // The site hears of each change once, first the growth and then the return to the idle size.
  EXPECT_EQ((std::vector<QSize>{{withSize, 60}, {withSize, 48}}), t.site.sizes);

  std::u16string back;
  t.tile->get_filename(&back);
  EXPECT_EQ(u"/nowhere/季度报告-final.txt", back);
  int32_t len = 0;
  t.tile->get_filelength(&len);
  EXPECT_EQ(1536, len);

  Tile narrow;
  narrow.tile->put_filename(u"/x/a");
  // One letter is narrower than the icon area, so the minimum width of 34 applies.
  EXPECT_EQ(QSize(34, 48), narrow.Extent());
}

TEST(AttachmentTileTest, ProgressBarFillsItsShare) {
  Tile t;
  t.tile->put_filename(u"/nowhere/photo-of-the-summer-trip.jpg");
  t.tile->put_filelength(4096);
  t.tile->start_transmit();
  const QSize size = t.Extent();
  // The outline stands at columns 2 and width - 2, which leaves columns 3 to width - 3 for the
  // fill: 100 pixels in a tile 105 wide.
  const int inner = size.width() - 5;

  QImage empty = DrawControl(t.view.p);
  EXPECT_EQ(0, GreenRun(empty));
  // The outline: left and right sides, the bottom line, none below it.
  const int B = size.height(), R = size.width();
  // Row B - 12 is the first below the idle tile: with B = 60 it is row 48. The bottom line is row
  // 58, and row 59 stays white.
  EXPECT_EQ(qRgb(0, 0, 0), empty.pixel(2, B - 12));
  EXPECT_EQ(qRgb(0, 0, 0), empty.pixel(R - 2, B - 12));
  EXPECT_EQ(qRgb(0, 0, 0), empty.pixel(R / 2, B - 2));
  EXPECT_EQ(qRgb(255, 255, 255), empty.pixel(R / 2, B - 1));
  SaveSample(empty, "tile_000");

  t.tile->set_transmit_length(2048);
  EXPECT_EQ(0, t.site.views);  // nothing redraws until the host asks
  t.tile->repaint();
  EXPECT_EQ(1, t.site.views);
  QImage half = DrawControl(t.view.p);
  // Half of the length is moved, and both sides round down, so an odd inside of 101 pixels also
  // gives 50 on each.
  EXPECT_EQ(inner / 2, GreenRun(half));
  // Rows B - 11 and B - 3 are the first and last inside the outline, so the fill must touch both
  // without covering it.
  EXPECT_EQ(kGreen, half.pixel(3, B - 11));
  EXPECT_EQ(kGreen, half.pixel(3, B - 3));
  SaveSample(half, "tile_050");

  t.tile->set_transmit_length(4096);
  QImage full = DrawControl(t.view.p);
  EXPECT_EQ(inner, GreenRun(full));
  SaveSample(full, "tile_100");
  // The name and size stand whole inside the tile, clear of both edges.
  for (int y = 34; y < B - 12; ++y) {
    // Checks the text rows between icon and bar in the outermost columns. The grey limit lets
    // faint smoothing pass but catches a stroke cut by the edge.
    EXPECT_GT(qGray(full.pixel(0, y)), 160) << y;
    EXPECT_GT(qGray(full.pixel(R - 1, y)), 160) << y;
  }

  // The completion flag is carried for the host and changes nothing drawn.
  t.tile->put_transmit_complete(1);
  int32_t complete = 0;
  t.tile->get_transmit_complete(&complete);
  EXPECT_EQ(1, complete);
  EXPECT_EQ(full, DrawControl(t.view.p));

  t.tile->end_transmit();
  QImage idle = DrawControl(t.view.p);
  EXPECT_EQ(0, GreenRun(idle));
  SaveSample(idle, "tile_idle");
}

TEST(AttachmentTileTest, LengthZeroAndHugeLengths) {
  Tile zero;
  zero.tile->put_filename(u"/nowhere/empty.log");
  zero.tile->start_transmit();
  zero.tile->set_transmit_length(10);
  // No length was set, so it is zero and any progress fills the whole bar, as in the 5 of 0 case
  // of the layout test.
  EXPECT_EQ(zero.Extent().width() - 5, GreenRun(DrawControl(zero.view.p)));

  // 2 GiB - 1 with a quarter transferred: the 32-bit product would overflow.
  Tile huge;
  huge.tile->put_filename(u"/nowhere/disk-image.iso");
  huge.tile->put_filelength(0x7FFFFFFF);
  huge.tile->start_transmit();
  huge.tile->set_transmit_length(0x20000000);
  const int inner = huge.Extent().width() - 5;
  // 0x20000000 of 0x7FFFFFFF is a hair over a quarter, and rounding down brings it to inner / 4:
  // 25 of 100 pixels.
  EXPECT_EQ(inner / 4, GreenRun(DrawControl(huge.view.p)));
}

TEST(AttachmentTileTest, PlaceholderWithoutFileOrIcon) {
  Tile t;
  QImage img = DrawControl(t.view.p);
  EXPECT_EQ(qRgb(0, 0, 0), img.pixel(0, 0));
  EXPECT_EQ(qRgb(0, 0, 0), img.pixel(31, 31));
  SaveSample(img, "tile_placeholder");

  // No desktop icon (offscreen) and no skin icon: the tile keeps its
  // placeholder and its size.
  tile::SetGenericIconFile("/nonexistent/File.png");
  auto* bare = new CAttachmentObject;
  bare->put_filename(u"/nowhere/a.unknownext");
  int32_t cx = 0, cy = 0;
  bare->GetExtent(&cx, &cy);
  EXPECT_EQ(32, cx);
  EXPECT_EQ(32, cy);
  EXPECT_EQ(qRgb(0, 0, 0), DrawControl(bare).pixel(0, 0));
  // Created with new and held by no Ref, so its first reference has to be given back by hand.
  static_cast<IAttachmentObject*>(bare)->Release();
  tile::SetGenericIconFile("");
}

TEST(AttachmentTileTest, DrawsThroughTheHostEntryWithoutSite) {
  Ref<IAttachmentObject> tile;
  ASSERT_EQ(S_OK, CreateControl(CLSID_AttachmentObject, IID_IAttachmentObject, tile.out()));
  tile->put_filename(u"/nowhere/notes.txt");  // no site: nothing to report to
  tile->repaint();
  QImage img(80, 60, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  const QSize size = DrawAndSizeControl(tile.p, &p, QPoint(5, 4));
  // Painting has to be finished before the image's pixels are read.
  p.end();
  EXPECT_EQ(QSize(std::max(34, TextWidth(u"notes.txt")), 48), size);
  // The skin's file icon sits centred at the top.
  EXPECT_NE(qRgb(255, 255, 255), img.pixel(5 + size.width() / 2, 4 + 2 + 16));
  // Without a control nothing is drawn, so the null painter is not needed either, and the answer
  // is Qt's invalid default size.
  EXPECT_EQ(QSize(), DrawAndSizeControl(nullptr, nullptr, QPoint()));
}

TEST(ControlFactoryTest, RegisteredByTheBuildAndMadeToFail) {
  CLSID id{};
  EXPECT_EQ(S_OK, ControlClassFromProgId(kAttachmentProgId, &id));
  EXPECT_TRUE(id == CLSID_AttachmentObject);
  EXPECT_EQ(S_OK, ControlClassFromProgId("Vistrel.PictureObject", &id));
  EXPECT_TRUE(id == CLSID_PictureObject);
  EXPECT_EQ(REGDB_E_CLASSNOTREG, ControlClassFromProgId("Nothing.Here", &id));

  Ref<IUnknown> wrong;
  // The class exists but lacks this interface. The out pointer must be null after the failure, or
  // Ref would release something it never owned.
  EXPECT_EQ(E_NOINTERFACE, CreateControl(CLSID_AttachmentObject, IID_IPictureObject, wrong.out()));
  EXPECT_EQ(nullptr, wrong.p);

  testsupport::TempDir dir;
  struct Case {
    // Each line maps a class ID to a library. A class with no line is not registered, while a line
    // whose library is missing or is no shared library gives E_FAIL, so the two causes stay
    // distinguishable.
    const char* text;
    HRESULT expected;
  } cases[] = {
      {"", REGDB_E_CLASSNOTREG},
      {"{D5E0B478-3B83-4CEE-94BC-CB93D9C78BFA}=libMissing.so\n", E_FAIL},
      {"{D5E0B478-3B83-4CEE-94BC-CB93D9C78BFA}=/etc/hostname\n", E_FAIL},
  };
  for (const auto& c : cases) {
    testsupport::WriteFile(dir.File("controls.reg"), c.text);
    // Named again after each rewrite, so that every case is looked up in its own text.
    SetControlRegistryFile(dir.File("controls.reg"));
    Ref<IAttachmentObject> tile;
    EXPECT_EQ(c.expected, CreateControl(CLSID_AttachmentObject, IID_IAttachmentObject, tile.out()))
        << c.text;
    EXPECT_EQ(nullptr, tile.p);
  }
  SetControlRegistryFile("");

  // A creator registered in code takes precedence for its class, which lets a test force the
  // failure without touching any file.
  RegisterControlCreator(CLSID_AttachmentObject,
                         [](const CLSID*, const IID*, void** out) -> HRESULT {
                           *out = nullptr;
                           return E_FAIL;
                         });
  Ref<IAttachmentObject> failed;
  EXPECT_EQ(E_FAIL, CreateControl(CLSID_AttachmentObject, IID_IAttachmentObject, failed.out()));
  // Registering null removes the failing creator, as the successful creation below shows. Left in
  // place, it would break the tests that run afterwards.
  RegisterControlCreator(CLSID_AttachmentObject, nullptr);
  Ref<IAttachmentObject> again;
  EXPECT_EQ(S_OK, CreateControl(CLSID_AttachmentObject, IID_IAttachmentObject, again.out()));
}

TEST(AttachmentTileTest, ALongNameIsShortenedAndKeepsItsExtensionAndSize) {
  Tile t;
  const std::u16string name = std::u16string(5000, u'名') + u".pdf";
  t.tile->put_filename(u"/nowhere/" + name);
  t.tile->put_filelength(2400000);
  auto* object = static_cast<CAttachmentObject*>(t.tile.p);
  // The file's text stays whole; the tile shows its start and end.
  EXPECT_EQ(name + u"(2343.750K)", object->TileText());
  const QString shown = object->ShownText();
  EXPECT_TRUE(shown.contains(QChar(0x2026)));
  EXPECT_TRUE(shown.startsWith(QStringLiteral("名")));
  EXPECT_TRUE(shown.endsWith(QStringLiteral(".pdf(2343.750K)")));
  EXPECT_LE(t.Extent().width(), tile::kMaxTextWidth);
  // The width is measured from the shortened text, so tile and drawing agree.
  EXPECT_EQ(TextWidth(shown.toStdU16String()), t.Extent().width());
  // A long extension alone is shortened with the rest of the name.
  t.tile->put_filename(u"/nowhere/a." + std::u16string(300, u'x'));
  EXPECT_LE(t.Extent().width(), tile::kMaxTextWidth);
  EXPECT_TRUE(object->ShownText().endsWith(QStringLiteral("(2343.750K)")));
  SaveSample(DrawControl(t.view.p), "tile_long_name");
}

TEST(ControlPlaceholderTest, TheTextFitsInsideTheOutline) {
  for (const auto& [size, text] : std::vector<std::pair<QSize, QString>>{
           {{32, 32}, QStringLiteral("Murmora")}, {{20, 20}, QStringLiteral("ATL 3.0 : PictureEx")}}) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setFont(controls::ControlFont());
    controls::DrawPlaceholder(p, QRect(QPoint(0, 0), size), text);
    p.end();
    // Nothing dark touches the inside of the outline's left and right edges
    // except the outline itself: the text is not cut by the bounds.
    for (int y = 1; y < size.height() - 1; ++y) {
      // Columns 1 and width - 2 lie directly inside the outline. Only pure black fails, so lightly
      // smoothed text pixels may touch them.
      EXPECT_NE(qRgb(0, 0, 0), img.pixel(1, y)) << text.toStdString() << " y " << y;
      EXPECT_NE(qRgb(0, 0, 0), img.pixel(size.width() - 2, y)) << text.toStdString() << " y " << y;
    }
    // And some text is drawn.
    int dark = 0;
    // Starts two pixels in, so the outline cannot be counted as text; an empty box would give
    // zero.
    for (int y = 2; y < size.height() - 2; ++y)
      for (int x = 2; x < size.width() - 2; ++x) dark += qGray(img.pixel(x, y)) < 160;
    EXPECT_GT(dark, 4) << text.toStdString();
  }
}
