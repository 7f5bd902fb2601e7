// What the conversation tests share: the program folder is the skin that
// skingen drew into the build's bin/ (emoticons, InfoCenter pictures);
// in-process fakes of the two embedded controls and of the attachment
// transfers; a window that records what its children tell it; and a small
// GIF writer for pictures with chosen frame delays.
#pragma once

#include <QImage>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/chat/AttachmentTransfers.h"
#include "app/session/Neighbours.h"
#include "tests/support/MainWindowDouble.h"
#include "tests/support/qt/QtTestEnv.h"
#include "tests/support/ChatHostDouble.h"
#include "app/ui/Services.h"
#include "app/ui/Wnd.h"
#include "controls/include/IAttachmentObject.h"
#include "controls/include/IPictureObject.h"

namespace chattest {

// The program folder with the drawn skin (GBK path).
std::string SkinRoot();
// The folder for PNG samples (created).
std::string SampleDir();

// Frames of w x h in one colour each, with the given delays (hundredths).
std::string GifWithDelays(const std::vector<COLORREF>& colours, const std::vector<int>& delays, int w = 4, int h = 4);

// Counters of the fake controls.
struct FakeControlStats {
  int picturesAlive = 0;
  int64_t repaints = 0;      // animation steps taken, one per Repaint
  int wakes = 0;             // calls that took steps at once (Advance)
  uint32_t frameSteps = 1;   // steps each frame of the pictures made from now on stays
  std::map<uint32_t, int64_t> frameChanges;  // by the pictures' frameSteps
  int tilesAlive = 0;
  bool failPictureCreate = false;
  bool failTileCreate = false;
  bool staticPictures = false;  // the pictures made from now on are not animated
};
FakeControlStats& Stats();
// Registers the fake creators (once) and resets the counters.
void UseFakeControls();

// A fake tile the tests can drive.
class FakeTile final : public IAttachmentObject, public IControlView {
 public:
  FakeTile();
  ~FakeTile();
  HRESULT QueryInterface(const IID& iid, void** out) override;
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override;
  HRESULT get_filename(std::u16string* v) override { *v = name; return S_OK; }
  HRESULT put_filename(const std::u16string& p) override { name = p; return S_OK; }
  HRESULT repaint() override { ++repaints; return S_OK; }
  HRESULT get_filelength(int32_t* v) override { *v = length; return S_OK; }
  HRESULT put_filelength(int32_t l) override { length = l; return S_OK; }
  HRESULT start_transmit() override { transmitting = 1; return S_OK; }
  HRESULT end_transmit() override { transmitting = 0; return S_OK; }
  HRESULT set_transmit_length(int32_t) override { return S_OK; }
  HRESULT is_transmiting(int32_t* v) override { *v = transmitting; return S_OK; }
  HRESULT get_transmit_complete(int32_t* v) override { *v = complete; return S_OK; }
  HRESULT put_transmit_complete(int32_t c) override { complete = c; return S_OK; }
  HRESULT SetSite(IControlSite* s) override { site = s; return S_OK; }
  HRESULT GetExtent(int32_t* cx, int32_t* cy) override;
  HRESULT Draw(QPainter* painter, const QRect& rect) override;

  ULONG refs = 1;
  std::u16string name;
  int32_t length = 0;
  int32_t transmitting = 0;
  int32_t complete = 0;
  int repaints = 0;
  IControlSite* site = nullptr;
};

// Tiles by (session, message), preset by a test (AddAttachment) or kept
// for stored files by the transcript.
class FakeTransfers final : public IAttachmentTransfers {
 public:
  FakeTransfers() { SetAttachmentTransfers(this); }
  ~FakeTransfers();
  IAttachmentObject* TileOf(const ViewMessageRecord& record) override;
  void KeepFinishedTile(const ViewMessageRecord& record, IAttachmentObject* tile) override;
  int AddAttachment(uint32_t s, uint16_t m, IAttachmentObject* tile, HWND window, int flags);
  std::vector<std::pair<std::pair<uint32_t, uint16_t>, IAttachmentObject*>> tiles;
  std::vector<HWND> windows;
};

// A top-level window that records WM_NOTIFY links, quotes and picks.
class RecorderWnd : public CWnd {
 public:
  RecorderWnd();
  ~RecorderWnd() override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  struct Note {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    int start = 0, end = 0;  // link range
  };
  std::vector<Note> notes;
  std::vector<std::string> inserted;  // texts of WM_USER+111
};

// The avatar faces (16 and 96 pixels) and presence overlays of the drawn
// skin, given to the chat windows through their host.
void UseSkinFaces(testsupport::ChatHostDouble& host);

using testsupport::RecordingMainWindow;

using testsupport::BoxRecorder;

}  // namespace chattest
