/*
 * Keeps the state of one file tile, derives the tile's pixel size from that state and paints it. A
 * new path is split and its icon fetched, then RecalcSize measures ShownText and passes the new
 * size to the site; a new length or the start or end of a transfer takes the same route. Draw
 * reads the stored state afresh, so a changed transfer count shows only when the tile is drawn
 * again, which the host requests through repaint.
 */
#include "controls/attachment/AttachmentObject.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "controls/attachment/FileIcon.h"
#include "controls/attachment/TileLayout.h"

namespace {
constexpr int kIconSize = 32;
}

CAttachmentObject::CAttachmentObject() { controls::ModuleLock(); }

CAttachmentObject::~CAttachmentObject() { controls::ModuleUnlock(); }

HRESULT CAttachmentObject::QueryInterface(const IID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The object has two base pointers; IUnknown is answered with the IAttachmentObject one each
  // time, so callers can compare IUnknown pointers to tell whether two interfaces belong to one
  // tile.
  if (iid == IID_IUnknown || iid == IID_IAttachmentObject)
    *out = static_cast<IAttachmentObject*>(this);
  else if (iid == IID_IControlView)
    *out = static_cast<IControlView*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG CAttachmentObject::AddRef() { return refs_.Add(); }

ULONG CAttachmentObject::Release() {
  const ULONG n = refs_.Drop();
  if (n == 0) delete this;
  // The count comes from the local n, because the members no longer exist after the delete.
  return n;
}

HRESULT CAttachmentObject::get_filename(std::u16string* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = m_szPath;
  return S_OK;
}

HRESULT CAttachmentObject::put_filename(const std::u16string& path) {
  m_szPath = path;
  const tile::PathParts parts = tile::SplitPath(path);
  m_szExt = parts.ext;
  // For "/a/report.pdf" the name becomes "report.pdf" and m_szExt ".pdf". ShownText relies on the
  // name ending in exactly that extension.
  m_szName = parts.name + parts.ext;
  m_hIcon = tile::FileIcon(controls::ToQString(path));
  RecalcSize();
  return S_OK;
}

HRESULT CAttachmentObject::repaint() {
  if (site_) site_->OnViewChange();
  return S_OK;
}

HRESULT CAttachmentObject::get_filelength(int32_t* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = int32_t(m_nFileLength);
  return S_OK;
}

HRESULT CAttachmentObject::put_filelength(int32_t length) {
  // The cast keeps the bits, so lengths from 2 GB up to 4 GB fit through the signed parameter:
  // -2147483648 is stored as 2147483648.
  m_nFileLength = uint32_t(length);
  RecalcSize();
  return S_OK;
}

HRESULT CAttachmentObject::start_transmit() {
  m_bTransmitting = 1;
  RecalcSize();
  return S_OK;
}

HRESULT CAttachmentObject::end_transmit() {
  m_bTransmitting = 0;
  RecalcSize();
  return S_OK;
}

HRESULT CAttachmentObject::set_transmit_length(int32_t lLength) {
  // Progress moves only the bar's fill and never the tile's size, so no RecalcSize is needed.
  m_nTransmitted = uint32_t(lLength);
  return S_OK;
}

HRESULT CAttachmentObject::is_transmiting(int32_t* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = m_bTransmitting;
  return S_OK;
}

HRESULT CAttachmentObject::get_transmit_complete(int32_t* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = m_bComplete;
  return S_OK;
}

HRESULT CAttachmentObject::put_transmit_complete(int32_t complete) {
  m_bComplete = complete;
  return S_OK;
}

HRESULT CAttachmentObject::SetSite(IControlSite* site) {
  // No reference is taken: the site must stay alive until it is replaced or SetSite(nullptr) is
  // called.
  site_ = site;
  return S_OK;
}

HRESULT CAttachmentObject::GetExtent(int32_t* cx, int32_t* cy) {
  if (!cx || !cy) return E_POINTER;
  *cx = m_sizeTile.width();
  *cy = m_sizeTile.height();
  return S_OK;
}

std::u16string CAttachmentObject::TileText() const { return tile::SizeText(m_szName, m_nFileLength); }

const QFont& CAttachmentObject::Font() {
  if (!m_hFont) m_hFont = controls::ControlFont();
  return *m_hFont;
}

QString CAttachmentObject::ShownText() {
  const QFontMetrics fm(Font());
  const QString full = controls::ToQString(TileText());
  if (fm.horizontalAdvance(full) <= tile::kMaxTextWidth) return full;
  // An empty name yields the bare size part, such as "(1.500K)", or nothing when the length is 0.
  const QString size = controls::ToQString(tile::SizeText(std::u16string(), m_nFileLength));
  const QString name = controls::ToQString(m_szName);
  const QString ext = controls::ToQString(m_szExt);
  // If the size takes 50 of the 240 pixels, 190 remain. An extension 25 wide passes the test below
  // (50 <= 190), and the base is elided to 165.
  const int room = tile::kMaxTextWidth - fm.horizontalAdvance(size);
  // The extension stays whole unless it alone takes most of the room.
  if (fm.horizontalAdvance(ext) * 2 <= room) {
    const QString base = name.left(name.size() - ext.size());
    return fm.elidedText(base, Qt::ElideMiddle, room - fm.horizontalAdvance(ext)) + ext + size;
  }
  return fm.elidedText(name, Qt::ElideMiddle, room) + size;
}

// The text is measured with the font it is drawn in, so it is never clipped.
void CAttachmentObject::RecalcSize() {
  // Without an icon Draw paints only the placeholder, so the tile keeps its earlier size, 32 x 32
  // at first.
  if (m_hIcon.isNull()) return;
  const int textWidth = QFontMetrics(Font()).horizontalAdvance(ShownText());
  m_sizeTile = QSize(tile::TileWidth(textWidth),
                     tile::TileHeight(controls::kTextCell, m_bTransmitting != 0));
  // Called after m_sizeTile is set, so a site that asks GetExtent from inside this call gets the
  // new size.
  if (site_) site_->OnPosRectChange(m_sizeTile.width(), m_sizeTile.height());
}

HRESULT CAttachmentObject::Draw(QPainter* p, const QRect& r) {
  if (!p) return E_POINTER;
  // Both later exits restore this state, which also brings back the render hints BeginGdi changes.
  p->save();
  controls::BeginGdi(*p);
  if (m_hIcon.isNull()) {
    controls::DrawPlaceholder(*p, r, QStringLiteral("Murmora"));
    p->restore();
    return S_OK;
  }
  const int L = r.left(), T = r.top(), R = r.left() + r.width(), B = r.top() + r.height();
  // The icon covers rows T + 2 to T + 33; the text cell starts at T + 36 with its baseline at T +
  // 46.
  p->drawImage(QPoint(L + (r.width() - kIconSize) / 2, T + 2), m_hIcon);
  p->setFont(Font());
  // Measured on the device drawn on: where its glyphs come out wider than on
  // the screen the tile was sized for, the name gives way, never the size.
  QString text = ShownText();
  const QFontMetrics fm = p->fontMetrics();
  if (fm.horizontalAdvance(text) > r.width()) {
    const QString size = controls::ToQString(tile::SizeText(std::u16string(), m_nFileLength));
    // ShownText ends with the size part on each of its paths, so cutting that many characters
    // leaves the name.
    const QString name = text.left(text.size() - size.size());
    text = fm.elidedText(name, Qt::ElideMiddle, std::max(0, r.width() - fm.horizontalAdvance(size))) + size;
  }
  const int textWidth = fm.horizontalAdvance(text);
  controls::GdiTextBaseline(*p, L + (r.width() - textWidth) / 2, T + 36 + controls::kTextAscent, text);
  if (m_bTransmitting) {
    // The fifth point repeats the first to close the outline. The fill below stays inside it, from
    // L + 3 up to but not including R - 2.
    const QPoint outline[] = {{L + 2, B - 12}, {L + 2, B - 2}, {R - 2, B - 2}, {R - 2, B - 12}, {L + 2, B - 12}};
    controls::GdiPolyline(*p, outline, 5);
    const int x = tile::BarFillRight(L, R, m_nTransmitted, m_nFileLength);
    if (x >= 0) controls::GdiFillRect(*p, L + 3, B - 11, x, B - 2, QColor(0, 255, 0));
  }
  p->restore();
  return S_OK;
}
