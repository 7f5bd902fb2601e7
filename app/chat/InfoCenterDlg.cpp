/*
 * The window's life runs from the constructor, which fixes the frame style, through CreateFrame to
 * OnInitDialog, which sizes the window, builds the view, sets the title, finds a free place and
 * registers the view. From then on the session knows the window by the address of m_view, so the
 * view must leave the registry before the object goes. WindowProc turns posted requests into
 * showing, hiding or closing. Escape, WM_CHAT_CLOSE and the close code all end in CloseRequest,
 * and the destruction it starts finishes in PostNcDestroy, which frees the object.
 */
#include "app/chat/InfoCenterDlg.h"

#include <QApplication>
#include <QIcon>

#include "app/session/ChatHost.h"
#include "app/session/MessageViewList.h"
#include "app/session/ShellHelpers.h"
#include "app/ui/Dialog.h"
#include "app/ui/Services.h"
#include "app/ui/Skin.h"

namespace {

// The inset of the view inside the frame (the program always draws the
// frame the way newer systems do).
constexpr int kInset = 7;

void RegisterTemplate() {
  // Each window's constructor calls this, but the template needs registering just once per
  // process. The plain flag has no lock, which holds as long as windows are built on the UI
  // thread.
  static bool done = false;
  if (done) return;
  done = true;
  DialogTemplate t;
  t.id = int(IDD_INFO_CENTER);
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  t.cx = 330;
  t.cy = 260;
  t.caption = "";
  RegisterDialogTemplate(t);
}

// The session's chat windows; null without a session.
CMessageViewList* Registry() { return neighbours::ChatHost().WindowList(); }

// A fixed title for the kind wins over the peer's name. Otherwise kViewPrivate builds its name
// from the peer and the lookup, and other kinds show the display name alone.
std::string TitleFor(int kind, const CJabberID& peer) {
  const std::string fixed = FixedTitleForKind(kind);
  if (!fixed.empty()) return fixed;
  const auto name = [](const CJabberID& jid) { return neighbours::ChatHost().DisplayName(jid); };
  return kind == kViewPrivate ? PrivateChatName(peer, name) : name(peer);
}

}  // namespace

CInfoCenterDlg::CInfoCenterDlg(const CJabberID& peer, int kind, int firstId, int lastId, CWnd* parent)
    : CDialogXP(IDD_INFO_CENTER, parent), m_peer(peer), m_nKind(kind), m_nFirstId(firstId), m_nLastId(lastId) {
  // Has to come before CreateFrame, which asks for the template by its id.
  RegisterTemplate();
  SetFrameStyle(TRUE, TRUE, TRUE, FALSE, TRUE);
  SetResizable(TRUE);
  SetSizingFrame(TRUE);
  SetBackgroundOverride(TRUE, 0xFFFFFF);
  m_caption.LoadTransparent(SkinFilePath("InfoCenter\\System.bmp"), 0xFFFFFF);
  // The small frames cannot be maximised.
  if (IsSmallFrameKind(kind)) SetFrameStyle(TRUE, FALSE, TRUE, FALSE, TRUE);
  if (kind == 6) {
    SetCaptionIcon(m_caption);
    SetFrameStyle(TRUE, FALSE, FALSE, FALSE, FALSE);
    SetCaptionStyle(kCaptionNoEdges);
  }
}

CInfoCenterDlg::~CInfoCenterDlg() = default;

BOOL CInfoCenterDlg::CreateFrame() { return Create(IDD_INFO_CENTER, m_pParentWnd); }

// The frame takes 3 pixels at the sides, 4 below and 30 above (40 for small frames), then kInset
// is added all round. A 400 by 300 client area gives left 10, top 37, right 389, bottom 288; a
// small frame starts at top 47.
RECT CInfoCenterDlg::ViewRect() const {
  CRect rc;
  GetClientRect(&rc);
  const int top = IsSmallFrameKind(m_nKind) ? 40 : 30;
  return RECT{rc.left + 3 + kInset, rc.top + top + kInset, rc.right - 3 - kInset - 1, rc.bottom - 4 - kInset - 1};
}

BOOL CInfoCenterDlg::OnInitDialog() {
  // Small frames get their fixed size first, because the minimum size below is measured from the
  // client area as it stands then.
  if (IsSmallFrameKind(m_nKind)) {
    CRect rc;
    GetWindowRect(&rc);
    MoveWindow(rc.left, rc.top, 335, 275, FALSE);
    ModifyStyle(WS_MAXIMIZEBOX, 0);
  }
  CRect client;
  GetClientRect(&client);
  const int top = IsSmallFrameKind(m_nKind) ? 40 : 30;
  // The starting size is also the smallest one. A client area of 330 by 260 under a 30-pixel top
  // gives 324 by 226; results below 200 by 160 are raised to that.
  m_nMinWidth = client.Width() - 6;
  m_nMinHeight = client.Height() - top - 4;
  setMinimumSize(std::max(200, m_nMinWidth), std::max(160, m_nMinHeight));
  CDialogXP::OnInitDialog();
  SetProgramIcons();
  m_view.Create(m_nKind, m_nFirstId, m_nLastId, ViewRect(), this);
  SetTitle(TitleFor(m_nKind, m_peer));
  PlaceAmongOthers();
  // Kind 2 is not added here: IsRegistered looks it up by its recipient list, not by m_peer.
  // Without a session there is no registry, and the window still opens.
  if (CMessageViewList* windows = Registry(); windows && m_nKind != 2)
    windows->Add(m_peer, &m_view, RegistryKindForView(m_nKind));
  return TRUE;
}

void CInfoCenterDlg::PlaceAmongOthers() {
  // Conversations already on screen stay in sight.
  std::vector<RECT> open;
  // The search goes over Qt's top-level widgets, not the registry, so it also meets windows that
  // are not registered. Hidden ones do not count, as they cover nothing.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* other = dynamic_cast<CInfoCenterDlg*>(w);
    if (!other || other == this || !other->isVisible() || !other->m_hWnd) continue;
    CRect r;
    other->GetWindowRect(&r);
    open.push_back(r);
  }
  if (open.empty()) return;
  CRect mine;
  GetWindowRect(&mine);
  const RECT placed = PlaceChatWindow(mine, open, GetWorkArea());
  if (placed.left != mine.left || placed.top != mine.top)
    SetWindowPos(static_cast<const CWnd*>(nullptr), placed.left, placed.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CInfoCenterDlg::SetProgramIcons() {
  // The big icon (128) for the task switcher, the small one (133) for the
  // caption and the task bar.
  QIcon icon;
  // Every size of both icons goes into one QIcon, from which Qt picks the best fit. An icon that
  // fails to load is skipped; if both fail, the window keeps the icon it had.
  for (int id : {128, 133})
    if (HICON one = LoadIconResource(id))
      for (const QSize& size : one->availableSizes()) icon.addPixmap(one->pixmap(size));
  if (!icon.isNull()) setWindowIcon(icon);
}

void CInfoCenterDlg::OnSize(UINT type, int cx, int cy) {
  CDialogXP::OnSize(type, cx, cy);
  // A size change can come before OnInitDialog has created the view, so the handle is checked
  // first.
  if (m_view.m_hWnd) {
    RECT rc = ViewRect();
    rc.bottom += 1;  // the view reaches 3 pixels above the bottom edge
    m_view.MoveWindow(rc);
    m_view.ShowWindow(SW_SHOW);
  }
}

LRESULT CInfoCenterDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CHAT_SHOW) return OnShowRequest(wParam, lParam);
  if (msg == WM_CHAT_CLOSE) {
    CloseRequest(true);
    // The object may already be deleted here, so no member may be touched after CloseRequest. The
    // answer is 1 even if the user chose to keep the window.
    return 1;
  }
  return CDialogXP::WindowProc(msg, wParam, lParam);
}

LRESULT CInfoCenterDlg::OnShowRequest(WPARAM code, LPARAM lParam) {
  switch (code) {
    case kChatShowRaise:
      // A window already on screen does not take the foreground from the user's work; it flashes
      // if inactive. Only a hidden one is brought to the front.
      if (IsWindowVisible()) {
        m_view.MarkQueuedRecords();
        if (GetActiveWindow() != this && m_flash.Start()) SetTimer(kFlashTimer, 500);
      } else {
        ForceForegroundWindow(this);
        if (!IsWindowVisible()) ShowWindow(SW_SHOW);
        m_view.MarkQueuedRecords();
      }
      break;
    case kChatShowHide: ShowWindow(SW_HIDE); break;
    case kChatShowClose:
      // At log-off the registry lets go of every window before it asks them
      // to close: such a window closes without asking, so none stays behind
      // unregistered. A private chat whose member left the room was let go
      // too, but asks (kChatCloseAsk) while it plays or transfers.
      CloseRequest(IsRegistered() || lParam == kChatCloseAsk);
      break;
    default: break;
  }
  return 0;
}

// Compares addresses, since another window's view may be registered under the same key. No
// registry counts as not registered, so a close request then asks only with kChatCloseAsk.
bool CInfoCenterDlg::IsRegistered() {
  CMessageViewList* windows = Registry();
  if (!windows) return false;
  if (m_nKind == 2) return windows->FindGroup(m_view.Recipients().Items()) == &m_view;
  return windows->Find(m_peer, RegistryKindForView(m_nKind), 1) == &m_view;
}

void CInfoCenterDlg::OnCancel() { CloseRequest(true); }

void CInfoCenterDlg::CloseRequest(bool ask) {
  // Answering anything but yes leaves playback, transfer and window untouched. After that the
  // order matters: audio and transfers are settled while the view is still open, and the window is
  // destroyed last.
  const bool audio = m_view.IsAudioOwner();
  const bool transfer = m_view.HasLoadingAttachment();
  if (ask && (audio || transfer)) {
    if (MessageBox(CloseQuestion(audio, transfer), "Zavi", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  }
  if (audio) m_view.HandOverAudio();
  if (transfer) m_view.CancelLoadingAttachments();
  m_view.Close();
  // OnDestroy removes the view again, for windows destroyed by another route, so RemoveWindow has
  // to accept a view it no longer holds.
  if (CMessageViewList* windows = Registry()) windows->RemoveWindow(&m_view);
  DestroyWindow();
}

void CInfoCenterDlg::OnTimer(UINT_PTR id) {
  if (id != kFlashTimer) {
    CDialogXP::OnTimer(id);
    return;
  }
  // A true Tick() ends the flashing. Until then each alert lasts 500 ms, the timer's own interval,
  // so one runs into the next.
  if (m_flash.Tick())
    KillTimer(kFlashTimer);
  else
    QApplication::alert(this, 500);
}

void CInfoCenterDlg::OnActivate(UINT state, CWnd* other, BOOL minimized) {
  CDialogXP::OnActivate(state, other, minimized);
  if (state == WA_INACTIVE) return;
  // Activation may arrive before the input box exists, hence the handle check. Small frames keep
  // the focus where it is.
  if (m_view.Input().m_hWnd && CWnd::GetFocus() != &m_view.Input() && !IsSmallFrameKind(m_nKind))
    m_view.Input().SetFocus();
  if (m_flash.Active()) {
    KillTimer(kFlashTimer);
    m_flash.Stop();
  }
}

void CInfoCenterDlg::OnDestroy() {
  // However the window goes, its view is no longer registered.
  if (m_flash.Active()) KillTimer(kFlashTimer);
  if (CMessageViewList* windows = Registry()) windows->RemoveWindow(&m_view);
  CDialogXP::OnDestroy();
}

void CInfoCenterDlg::PostNcDestroy() {
  CDialogXP::PostNcDestroy();
  // Must stay last, and means the window has to be created with new and never deleted by its
  // owner.
  delete this;
}
