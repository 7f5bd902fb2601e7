/*
 * Hosts the attachment tiles and an emoticon picture in one window and acts as their site.
 * Populate creates the controls and passes them to Embed, which makes the page their site and
 * stores them in controls_; OnPaint sizes and draws that list from left to right. A control that
 * reports a change of view or size makes the page repaint, and the timer drives the picture.
 * CreateControlsPage creates the window before filling it, since the timer belongs to that window.
 */
#include "tools/uikit-gallery/ControlsPage.h"

#include <QPainter>
#include <string>
#include <vector>

#include "app/ui/Gdi.h"
#include "app/ui/Skin.h"
#include "app/ui/UiText.h"
#include "controls/include/ControlHost.h"
#include "controls/include/IAttachmentObject.h"
#include "controls/include/IPictureObject.h"

namespace {

constexpr UINT_PTR kTickTimer = 1000;  // the transcript's emoticon clock
constexpr int kGap = 8;

class ControlsPage : public CWnd, private IControlSite {
 public:
  ~ControlsPage() override {
    for (IUnknown* c : controls_) {
      IControlView* view = nullptr;
      if (SUCCEEDED(c->QueryInterface(IID_IControlView, reinterpret_cast<void**>(&view)))) {
        // The site pointer is this page, so it is cleared before the reference goes: a control
        // kept alive by another reference would otherwise call into a destroyed object.
        view->SetSite(nullptr);
        view->Release();
      }
      c->Release();
    }
    if (picture_) picture_->Release();
  }

  void Populate() {
    const int percents[] = {0, 50, 100};
    const char16_t* names[] = {u"说明.txt", u"照片.jpg", u"歌曲.mp3"};
    for (int i = 0; i < 3; ++i) {
      IAttachmentObject* tile = nullptr;
      if (FAILED(CreateControl(CLSID_AttachmentObject, IID_IAttachmentObject,
                               reinterpret_cast<void**>(&tile))))
        continue;
      tile->put_filename(std::u16string(u"/nowhere/") + names[i]);
      tile->put_filelength(1536 * (i + 1));
      tile->start_transmit();
      // The lengths are 1536, 3072 and 4608, so the tiles stand at 0, 1536 and 4608 bytes sent.
      tile->set_transmit_length(1536 * (i + 1) * percents[i] / 100);
      Embed(tile);
    }
    if (SUCCEEDED(CreateControl(CLSID_PictureObject, IID_IPictureObject,
                                reinterpret_cast<void**>(&picture_)))) {
      const std::string gif = NativePathFromAnsi(SkinFilePath("Brow\\smile.gif"));
      if (FAILED(picture_->LoadPicture(QString::fromStdString(gif).toStdU16String()))) {
        picture_->Release();
        picture_ = nullptr;
      } else {
        // Embed passes the creation reference on to controls_, so picture_ needs a second one; the
        // destructor releases both.
        picture_->AddRef();
        Embed(picture_);
        picture_->SizeChange();
        SetTimer(kTickTimer, 10);
      }
    }
  }

 protected:
  void OnPaint() override {
    PaintBuffered(this, [this](CDC& dc) {
      CRect rc;
      GetClientRect(&rc);
      dc.FillSolidRect(rc, 0xFFFFFF);
      QPainter* p = dc.GetPainter();
      if (!p) return;
      if (controls_.empty()) {
        p->drawText(QPoint(4, 16), AnsiToQString("缺少显示附件的控件"));
        return;
      }
      int x = 0;
      for (IUnknown* c : controls_) {
        // The call without a painter serves for the size, which the drawing call needs to centre
        // the control: at 20 pixels high in the 60 pixel page it lands at y = 20.
        const QSize size = DrawAndSizeControl(c, nullptr, QPoint());
        DrawAndSizeControl(c, p, QPoint(x, (rc.Height() - size.height()) / 2));
        x += size.width() + kGap;
      }
    });
  }

  void OnTimer(UINT_PTR id) override {
    if (id == kTickTimer && picture_) picture_->Repaint();
  }

 private:
  void Embed(IUnknown* control) {
    IControlView* view = nullptr;
    if (SUCCEEDED(control->QueryInterface(IID_IControlView, reinterpret_cast<void**>(&view)))) {
      view->SetSite(this);
      view->Release();
    }
    controls_.push_back(control);
  }
  void OnViewChange() override { Invalidate(FALSE); }
  void OnPosRectChange(int32_t, int32_t) override { Invalidate(FALSE); }

  std::vector<IUnknown*> controls_;  // one reference each
  IPictureObject* picture_ = nullptr;
};

}  // namespace

std::unique_ptr<CWnd> CreateControlsPage(CWnd* parent, const CRect& rect) {
  auto page = std::make_unique<ControlsPage>();
  page->Create(nullptr, WS_CHILD | WS_VISIBLE, rect, parent, 0);
  page->Populate();
  return page;
}
