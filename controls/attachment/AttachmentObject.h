// CAttachmentObject: the attachment tile behind IAttachmentObject and
// IControlView. It stands for a file in a conversation: the file's icon, its
// name with its size in kilobytes, and while the file transfers a progress
// bar 12 pixels high under them.
//
// The tile changes only when its host calls it; it keeps no timer. Its size
// changes (a new file, a new length, a transfer starting or ending) are
// reported to the site as a new size; repaint() asks the site to redraw.
//
// Threads: the UI thread only. Transfers running elsewhere post their
// progress to the UI thread, which calls the tile.
#pragma once

#include <QFont>
#include <QImage>
#include <QSize>
#include <optional>
#include <string>

#include "controls/common/ControlCommon.h"
#include "controls/include/IAttachmentObject.h"

class CAttachmentObject final : public IAttachmentObject, public IControlView {
 public:
  CAttachmentObject();
  CAttachmentObject(const CAttachmentObject&) = delete;
  CAttachmentObject& operator=(const CAttachmentObject&) = delete;

  // IUnknown
  HRESULT QueryInterface(const IID& iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IAttachmentObject
  HRESULT get_filename(std::u16string* pVal) override;
  HRESULT put_filename(const std::u16string& path) override;
  HRESULT repaint() override;
  HRESULT get_filelength(int32_t* pVal) override;
  HRESULT put_filelength(int32_t length) override;
  HRESULT start_transmit() override;
  HRESULT end_transmit() override;
  HRESULT set_transmit_length(int32_t lLength) override;
  HRESULT is_transmiting(int32_t* pVal) override;
  HRESULT get_transmit_complete(int32_t* pVal) override;
  HRESULT put_transmit_complete(int32_t complete) override;

  // IControlView
  HRESULT SetSite(IControlSite* site) override;
  HRESULT GetExtent(int32_t* cx, int32_t* cy) override;
  HRESULT Draw(QPainter* painter, const QRect& rect) override;

  // The text of the file ("name(1.500K)").
  std::u16string TileText() const;
  // What the tile shows of it: the whole text, or for a long name the
  // name's start and end around "…" with its extension and size, at most
  // tile::kMaxTextWidth pixels wide.
  QString ShownText();

 private:
  ~CAttachmentObject() override;
  void RecalcSize();
  const QFont& Font();

  controls::RefCount refs_;
  IControlSite* site_ = nullptr;

  std::u16string m_szPath;
  std::u16string m_szName;
  std::u16string m_szExt;
  std::optional<QFont> m_hFont;
  QImage m_hIcon;
  QSize m_sizeTile{32, 32};
  int32_t m_bTransmitting = 0;
  int32_t m_bComplete = 0;
  uint32_t m_nFileLength = 0;
  uint32_t m_nTransmitted = 0;
};
