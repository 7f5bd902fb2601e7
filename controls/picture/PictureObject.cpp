/*
 * Plays a decoded picture by counting steps: m_nTicks counts those taken on the current frame, and
 * once it reaches m_nStep the next frame is shown and the site is told. Repaint takes one step and
 * Advance many, with the same outcome. Loading fills the state that Draw and GetExtent read, and
 * unloading puts the control back to its placeholder.
 */
#include "controls/picture/PictureObject.h"

#include <QPainter>

CPictureObject::CPictureObject() { controls::ModuleLock(); }

CPictureObject::~CPictureObject() { controls::ModuleUnlock(); }

HRESULT CPictureObject::QueryInterface(const IID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Both ids give the IPictureObject pointer, so a caller comparing IUnknown pointers sees one
  // identity although IUnknown is a base twice.
  if (iid == IID_IUnknown || iid == IID_IPictureObject)
    *out = static_cast<IPictureObject*>(this);
  else if (iid == IID_IControlView)
    *out = static_cast<IControlView*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG CPictureObject::AddRef() { return refs_.Add(); }

ULONG CPictureObject::Release() {
  const ULONG n = refs_.Drop();
  if (n == 0) delete this;
  return n;
}

HRESULT CPictureObject::LoadPicture(const std::u16string& filename) {
  // Unloading first means a failed load leaves the control empty, and clears m_bFitted so that the
  // new picture reports its size.
  UnLoad();
  auto frames = picture::LoadPictureFrames(controls::ToQString(filename));
  if (!frames) return E_INVALIDARG;
  m_pImage = std::move(frames);
  m_nFrameCount = uint32_t(m_pImage->frames.size());
  m_nFrame = 0;
  m_nTicks = 0;
  m_nStep = m_pImage->steps[0];
  m_bLoaded = 1;
  FitToPicture();
  return S_OK;
}

HRESULT CPictureObject::UnLoad() {
  m_pImage.reset();
  m_nFrameCount = 0;
  m_nFrame = 0;
  m_nTicks = 0;
  m_nStep = kNeverStep;
  m_bFitted = 0;
  m_bLoaded = 0;
  return S_OK;
}

HRESULT CPictureObject::IsAnimatedGIF(int32_t* pIsAnimatedGIF) {
  if (!pIsAnimatedGIF) return E_POINTER;
  *pIsAnimatedGIF = m_nFrameCount > 1 ? 1 : 0;
  return S_OK;
}

// The frame changes once the calls since the last change reach its delay
// (never only on equality, so a frame cannot stall).
// An empty control's step is never reached: one branch serves both cases.
HRESULT CPictureObject::Repaint() {
  if (++m_nTicks < m_nStep) return S_OK;
  // An empty control gets here only after 0xFFFFFFFF calls; the count restarts and the null
  // m_pImage is not touched.
  if (!m_bLoaded) {
    m_nTicks = 0;
    return S_OK;
  }
  m_nFrame = m_nFrame + 1 >= m_nFrameCount ? 0 : m_nFrame + 1;
  m_nTicks = 0;
  m_nStep = m_pImage->steps[m_nFrame];
  if (site_) site_->OnViewChange();
  return S_OK;
}

// Whole rounds of the animation are skipped, so that a long pause costs no
// more than one round.
HRESULT CPictureObject::Advance(uint32_t steps, uint32_t* stepsLeft) {
  if (m_bLoaded) {
    // Steps 10 and 5, frame 0 at tick 4, 40 steps taken: 44 - 10 = 34 enters frame 1, 34 % 15 = 4
    // drops two whole rounds, and 4 < 5 ends the loop at frame 1, tick 4. The sum is 64-bit so
    // that a large steps value cannot wrap.
    uint64_t ticks = uint64_t(m_nTicks) + steps;
    if (ticks >= m_nStep) {
      uint64_t round = 0;
      for (uint32_t s : m_pImage->steps) round += s;
      bool rounded = false;
      while (ticks >= m_nStep) {
        ticks -= m_nStep;
        m_nFrame = m_nFrame + 1 >= m_nFrameCount ? 0 : m_nFrame + 1;
        m_nStep = m_pImage->steps[m_nFrame];
        if (!rounded && round > 0) {  // at a frame's start: whole rounds bring it back here
          ticks %= round;
          rounded = true;
        }
      }
      m_nTicks = uint32_t(ticks);
      if (site_) site_->OnViewChange();
    } else {
      m_nTicks = uint32_t(ticks);
    }
  }
  // m_nTicks is below m_nStep here, so a loaded picture gives at least 1.
  if (stepsLeft) *stepsLeft = m_bLoaded ? m_nStep - m_nTicks : kNoFrameChange;
  return S_OK;
}

HRESULT CPictureObject::SizeChange() {
  FitToPicture();
  return S_OK;
}

void CPictureObject::FitToPicture() {
  // The size is reported once per load. Without a site m_bFitted stays 0, so a SizeChange after
  // SetSite can still report it.
  if (!m_bLoaded || m_bFitted || !site_) return;
  m_bFitted = 1;
  site_->OnPosRectChange(m_pImage->size.width(), m_pImage->size.height());
}

HRESULT CPictureObject::SetSite(IControlSite* site) {
  site_ = site;
  return S_OK;
}

HRESULT CPictureObject::GetExtent(int32_t* cx, int32_t* cy) {
  if (!cx || !cy) return E_POINTER;
  if (m_bLoaded) {
    *cx = m_pImage->size.width();
    *cy = m_pImage->size.height();
  } else {
    *cx = 20;
    *cy = 20;
  }
  return S_OK;
}

HRESULT CPictureObject::Draw(QPainter* p, const QRect& r) {
  if (!p) return E_POINTER;
  p->save();
  controls::BeginGdi(*p);
  // Drawn unscaled from the top left corner; only the placeholder uses the whole rect.
  if (m_bLoaded) p->drawImage(r.topLeft(), m_pImage->frames[m_nFrame]);
  else controls::DrawPlaceholder(*p, r, QStringLiteral("ATL 3.0 : PictureEx"));
  p->restore();
  return S_OK;
}
