#include "tests/chat/ChatTestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <algorithm>
#include <QPainter>

#include "app/chat/MessageEdit.h"
#include "app/ui/ImageList.h"
#include "app/ui/Skin.h"
#include "app/ui/UiRuntime.h"
#include "core/Text.h"
#include "platform/ControlFactory.h"

namespace chattest {

std::string SkinRoot() { return testsupport::BuildSkinFolder(); }

// The lists are filled on the first call only, and later calls just hand the same pointers to
// another host. Slots 0, 1 and 2 hold the 16, 48 and 96 pixel faces, 25 in each, so a face number
// is also the image's index.
void UseSkinFaces(testsupport::ChatHostDouble& host) {
  // Kept to the end of the process (never destroyed after the application).
  static ImageList* faces = new ImageList[3];
  static ImageList& overlays = *new ImageList;
  if (faces[0].GetCount() == 0) {
    const int sizes[3] = {16, 48, 96};
    for (int s = 0; s < 3; ++s)
      for (int i = 0; i < 25; ++i)
        faces[s].LoadTransparent(SkinRoot() + "\\Face\\" + std::to_string(sizes[s]) + "_" + std::to_string(i) + ".bmp",
                                 RGB(255, 0, 255));
    // The order of these two loads fixes the overlay numbers: the header tests expect 0 for away
    // and 1 for busy.
    overlays.LoadTransparent(SkinFilePath("FunctionVessel\\away.bmp"), RGB(255, 0, 255));
    overlays.LoadTransparent(SkinFilePath("FunctionVessel\\busy.bmp"), RGB(255, 0, 255));
  }
  for (int i = 0; i < 3; ++i) host.faces[i] = &faces[i];
  host.overlays = &overlays;
}

std::string SampleDir() { return testsupport::SampleDir(); }

// The pixels refer to a table of four colours. Missing entries are black, and a fifth frame wraps
// round to the first colour because its index is f % 4.
std::string GifWithDelays(const std::vector<COLORREF>& colours, const std::vector<int>& delays, int w, int h) {
  std::string g = "GIF89a";
  // GIF stores its 16-bit numbers low byte first, so 300 becomes the bytes 0x2C 0x01.
  auto u16 = [&](int v) {
    g += char(v & 0xFF);
    g += char((v >> 8) & 0xFF);
  };
  u16(w);
  u16(h);
  g += char(0xF1);  // global table of 4 colours
  g += char(0);
  g += char(0);
  for (int i = 0; i < 4; ++i) {
    const COLORREF c = i < int(colours.size()) ? colours[size_t(i)] : 0;
    // A COLORREF keeps red in its lowest byte, so taking the bytes from the bottom up gives the
    // red, green, blue order of the table.
    g += char(c & 0xFF);
    g += char((c >> 8) & 0xFF);
    g += char((c >> 16) & 0xFF);
  }
  // Netscape loop extension.
  g += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
  for (size_t f = 0; f < colours.size(); ++f) {
    g += std::string("\x21\xF9\x04\x00", 4);
    // A frame without a delay of its own gets 0, so the delays may be shorter than the colours.
    u16(f < delays.size() ? delays[f] : 0);
    g += char(0);
    g += char(0);
    g += char(0x2C);
    u16(0);
    u16(0);
    u16(w);
    u16(h);
    g += char(0);
    g += char(2);  // minimum code size: codes of 3 bits, clear 4, end 5
    // Each pixel as clear + index keeps the code width at 3 bits.
    std::string bits;
    uint32_t acc = 0;
    int n = 0;
    // Codes are packed from the lowest bit up. For frame 1 the codes 4, 1, 4 make 4 + (1 << 3) +
    // (4 << 6) = 268 in 9 bits; byte 12 goes out and one bit with value 1 stays in acc.
    auto put = [&](int code) {
      acc |= uint32_t(code) << n;
      n += 3;
      while (n >= 8) {
        bits += char(acc & 0xFF);
        acc >>= 8;
        n -= 8;
      }
    };
    for (int p = 0; p < w * h; ++p) {
      put(4);
      put(int(f % 4));
    }
    put(5);
    // The last bits seldom fill a byte. A 4 x 4 frame takes 16 * 6 + 3 = 99 bits, which is 12
    // whole bytes and a thirteenth holding 3 bits.
    if (n > 0) bits += char(acc & 0xFF);
    // A block's length is a single byte, so longer data is split: 1201 bytes give four blocks of
    // 255 and one of 181. The zero byte after the loop ends the frame's data.
    for (size_t i = 0; i < bits.size(); i += 255) {
      const size_t len = std::min<size_t>(255, bits.size() - i);
      g += char(len);
      g += bits.substr(i, len);
    }
    g += char(0);
  }
  g += char(0x3B);
  return g;
}

// ----- fake controls -----

FakeControlStats& Stats() {
  static FakeControlStats s;
  return s;
}

namespace {

class FakePicture final : public IPictureObject, public IControlView {
 public:
  FakePicture() { ++Stats().picturesAlive; }
  ~FakePicture() { --Stats().picturesAlive; }
  // Each base has its own address inside the object, hence the separate casts. IUnknown is
  // answered with the same pointer as IPictureObject, so the object's identity stays stable.
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (iid == IID_IPictureObject || iid == IID_IUnknown) {
      *out = static_cast<IPictureObject*>(this);
    } else if (iid == IID_IControlView) {
      *out = static_cast<IControlView*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG r = --refs_;
    if (r == 0) delete this;
    return r;
  }
  HRESULT LoadPicture(const std::u16string& filename) override {
    QImageReader reader(QString::fromStdU16String(filename));
    // Only the first frame is read, so Advance counts frame changes but Draw keeps showing the
    // same image.
    image_ = reader.read();
    return image_.isNull() ? E_INVALIDARG : S_OK;
  }
  HRESULT UnLoad() override { return S_OK; }
  HRESULT IsAnimatedGIF(int32_t* v) override {
    *v = animated_ ? 1 : 0;
    return S_OK;
  }
  HRESULT Repaint() override { return Advance(1, nullptr); }
  // With 3 steps to a frame and 2 already taken, 5 more make 7: two frame changes, 1 step carried
  // over, and 2 reported as left. Zero steps only ask for the remainder and do not count as a
  // wake.
  HRESULT Advance(uint32_t steps, uint32_t* left) override {
    Stats().repaints += steps;
    if (steps > 0) ++Stats().wakes;
    ticks_ += steps;
    Stats().frameChanges[frame_] += int64_t(ticks_ / frame_);
    ticks_ %= frame_;
    if (left) *left = uint32_t(frame_ - ticks_);
    return S_OK;
  }
  HRESULT SizeChange() override { return S_OK; }
  HRESULT SetSite(IControlSite* s) override {
    site_ = s;
    return S_OK;
  }
  HRESULT GetExtent(int32_t* cx, int32_t* cy) override {
    if (!cx || !cy) return E_POINTER;
    *cx = image_.width();
    *cy = image_.height();
    return S_OK;
  }
  HRESULT Draw(QPainter* painter, const QRect& rect) override {
    painter->drawImage(rect.topLeft(), image_);
    return S_OK;
  }

 private:
  ULONG refs_ = 1;
  QImage image_;
  IControlSite* site_ = nullptr;
  bool animated_ = !Stats().staticPictures;
  uint64_t ticks_ = 0;
  // Fixed when the picture is made, so later changes to the statistics do not affect it. The
  // minimum of 1 keeps Advance from dividing by zero.
  const uint32_t frame_ = std::max<uint32_t>(1, Stats().frameSteps);
};

HRESULT CreatePicture(const CLSID*, const IID* iid, void** out) {
  if (Stats().failPictureCreate) return E_FAIL;
  auto* p = new FakePicture;
  const HRESULT hr = p->QueryInterface(*iid, out);
  // The object starts with one reference and QueryInterface adds the caller's. Dropping the first
  // leaves the caller as sole owner, or deletes the object if the interface was refused.
  p->Release();
  return hr;
}

HRESULT CreateTile(const CLSID*, const IID* iid, void** out) {
  if (Stats().failTileCreate) return E_FAIL;
  auto* t = new FakeTile;
  const HRESULT hr = t->QueryInterface(*iid, out);
  t->Release();
  return hr;
}

}  // namespace

void UseFakeControls() {
  RegisterControlCreator(CLSID_PictureObject, &CreatePicture);
  RegisterControlCreator(CLSID_AttachmentObject, &CreateTile);
  // The counts of living objects are left alone, because objects that still exist will lower them
  // when they go.
  Stats().repaints = 0;
  Stats().wakes = 0;
  Stats().frameChanges.clear();
  Stats().frameSteps = 1;
  Stats().failPictureCreate = false;
  Stats().failTileCreate = false;
  Stats().staticPictures = false;
}

FakeTile::FakeTile() { ++Stats().tilesAlive; }
FakeTile::~FakeTile() { --Stats().tilesAlive; }

HRESULT FakeTile::QueryInterface(const IID& iid, void** out) {
  if (iid == IID_IAttachmentObject || iid == IID_IUnknown) {
    *out = static_cast<IAttachmentObject*>(this);
  } else if (iid == IID_IControlView) {
    *out = static_cast<IControlView*>(this);
  } else {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG FakeTile::Release() {
  const ULONG r = --refs;
  if (r == 0) delete this;
  return r;
}

HRESULT FakeTile::GetExtent(int32_t* cx, int32_t* cy) {
  if (!cx || !cy) return E_POINTER;
  *cx = 160;
  *cy = 36;
  return S_OK;
}

HRESULT FakeTile::Draw(QPainter* painter, const QRect& rect) {
  painter->setPen(QColor(160, 180, 210));
  painter->setBrush(QColor(240, 245, 252));
  painter->drawRect(rect.adjusted(0, 0, -1, -1));
  painter->setPen(QColor(40, 40, 40));
  // Only the part after the last slash is drawn, so "a/b.txt" shows as "b.txt".
  painter->drawText(rect.adjusted(8, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                    QString::fromStdU16String(name).section(QLatin1Char('/'), -1));
  return S_OK;
}

FakeTransfers::~FakeTransfers() {
  // Unregistered before the tiles are released, so nobody can look one up while they go.
  SetAttachmentTransfers(nullptr);
  for (auto& t : tiles) t.second->Release();
}

// The first match wins if a key was added twice, and the pointer is returned without a reference
// added for the caller.
IAttachmentObject* FakeTransfers::TileOf(const ViewMessageRecord& r) {
  for (auto& t : tiles)
    if (t.first == std::make_pair(uint32_t(r.SessionID), r.MessageID)) return t.second;
  return nullptr;
}

void FakeTransfers::KeepFinishedTile(const ViewMessageRecord& r, IAttachmentObject* tile) {
  AddAttachment(uint32_t(r.SessionID), r.MessageID, tile, nullptr, 0);
}

int FakeTransfers::AddAttachment(uint32_t s, uint16_t m, IAttachmentObject* tile, HWND window, int) {
  // This reference is given back in the destructor. Tiles and windows grow together, so the
  // returned index is valid for both.
  tile->AddRef();
  tiles.push_back({{s, m}, tile});
  windows.push_back(window);
  return int(tiles.size()) - 1;
}

// ----- windows -----

RecorderWnd::RecorderWnd() { CreateEx(0, "recorder", WS_POPUP, CRect(0, 0, 600, 500), nullptr, 0); }
RecorderWnd::~RecorderWnd() {
  if (m_hWnd) DestroyWindow();
}

LRESULT RecorderWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NOTIFY) {
    const auto* link = reinterpret_cast<const ENLINK*>(lParam);
    if (link && link->nmhdr.code == EN_LINK) {
      // The link range is copied out because lParam points to the sender's structure, which need
      // not outlive the message.
      notes.push_back({msg, wParam, lParam, link->chrg.cpMin, link->chrg.cpMax});
      return 0;
    }
  }
  if (msg == WM_USER + 111) {
    inserted.push_back(reinterpret_cast<const char*>(lParam));
    return 0;
  }
  if (msg == WM_QUOTE_RECORD || msg == WM_EMOTICON_PICKED) {
    notes.push_back({msg, wParam, lParam});
    return 0;
  }
  return CWnd::WindowProc(msg, wParam, lParam);
}

// The conversations' windows are drawn without the dialogs' frame skin
// (the dialogs that want it load it themselves).
[[maybe_unused]] ::testing::Environment* const g_env =
    testsupport::AddQtTestEnvironment({.name = "chat_tests", .dialogSkin = false});

}  // namespace chattest
