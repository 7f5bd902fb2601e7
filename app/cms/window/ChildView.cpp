/*
 * Runs the page window: it sends requests, takes their replies as posted window messages, decodes
 * and lays out pages, and paints them. A reply goes from the relay through WindowProc to OnReply,
 * is decoded and laid out in timed slices so the UI thread stays responsive, and ends in
 * AfterSlices. m_request names the one request whose messages count, m_live holds those still to
 * be freed, and m_bBrowse and m_drawing turn away work that would cut across a request or a
 * layout. A resize that comes at a busy time is put off until ApplyPendingSize. Dialogs and menus
 * compare m_generation before touching page items again.
 */
#include "app/cms/window/ChildView.h"

#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <cstring>
#include <map>
#include <mutex>

#include "app/cms/engine/CMSForm.h"
#include "app/cms/engine/CMSItems.h"
#include "app/cms/window/CmsErrorPage.h"
#include "app/cms/window/CmsText.h"
#include "app/cms/window/InputDlg.h"
#include "app/store/StorePaths.h"
#include "app/ui/Menu.h"
#include "app/ui/Services.h"
#include "app/ui/UiText.h"
#include "core/JabberID.h"
#include "core/Text.h"
#include "outside/httpora/Httpora.h"
#include "platform/Window.h"

namespace {

// The receiver of every browser request's callbacks. It only hands each
// event to the UI thread by posting to the window that sent the request; a
// request whose window went is no longer registered, and a post to a dead
// window is dropped with its payload.
class RequestRelay : public CHttpResponse {
 public:
  static RequestRelay& Get() {
    static RequestRelay* relay = new RequestRelay;  // outlives every request
    return *relay;
  }

  void Register(CWininetAsynHttpClient* request, HWND hwnd) {
    std::lock_guard<std::mutex> lock(mu_);
    windows_[request] = hwnd;
  }
  void Forget(CWininetAsynHttpClient* request) {
    std::lock_guard<std::mutex> lock(mu_);
    windows_.erase(request);
  }

  // The body is copied because the message is handled after this callback has returned. A null
  // body or a length of zero or less becomes an empty string, which OnReply does not decode.
  void OnUrlReturn(int status, const char* body, int length,
                   CWininetAsynHttpClient* request) override {
    HWND hwnd = WindowOf(request);
    if (!hwnd) return;
    auto* reply = new std::pair<CWininetAsynHttpClient*, std::string>(
        request, std::string(body ? body : "", body && length > 0 ? size_t(length) : 0));
    ::PostMessage(hwnd, CChildView::WM_CMS_RETURN, WPARAM(status), reinterpret_cast<LPARAM>(reply),
                  [reply] { delete reply; });
  }
  // A negative length is sent as 0: WPARAM is unsigned, so -1 would arrive as a huge count.
  void OnBeginRecvBody(int length, CWininetAsynHttpClient* request) override {
    if (HWND hwnd = WindowOf(request))
      ::PostMessage(hwnd, CChildView::WM_CMS_BEGIN, WPARAM(length < 0 ? 0 : length),
                    reinterpret_cast<LPARAM>(request));
  }
  // Only the byte count is posted, for the progress display; the text itself comes whole with
  // OnUrlReturn.
  void OnRecvData(const char* data, int length, CWininetAsynHttpClient* request) override {
    if (HWND hwnd = WindowOf(request))
      ::PostMessage(hwnd, CChildView::WM_CMS_DATA, WPARAM(length < 0 ? 0 : length),
                    reinterpret_cast<LPARAM>(request));
  }
  void OnEndRecvBody(CWininetAsynHttpClient* request) override {
    if (HWND hwnd = WindowOf(request))
      ::PostMessage(hwnd, CChildView::WM_CMS_END, 0, reinterpret_cast<LPARAM>(request));
  }
  // Looking up and erasing share one lock, so either this or Forget takes the entry, and the
  // delete is queued at most once. The post is made after the lock is released.
  void OnInternetStop(CWininetAsynHttpClient* request) override {
    HWND hwnd;
    {
      std::lock_guard<std::mutex> lock(mu_);
      auto it = windows_.find(request);
      if (it == windows_.end()) return;
      hwnd = it->second;
      windows_.erase(it);
    }
    // The receiver owns the request now: the window deletes it, or the drop
    // does when the window is gone.
    ::PostMessage(hwnd, CChildView::WM_CMS_STOP, 0, reinterpret_cast<LPARAM>(request),
                  [request] { delete request; });
  }

 private:
  HWND WindowOf(CWininetAsynHttpClient* request) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = windows_.find(request);
    return it == windows_.end() ? nullptr : it->second;
  }

  std::mutex mu_;
  std::map<CWininetAsynHttpClient*, HWND> windows_;
};

// A std::string may not be built from a null pointer, so null becomes empty. The copy also lets
// callers go on using the text after the page that held it has been replaced.
std::string Copy(const char* text) { return text ? text : ""; }

}  // namespace

// ---- construction -------------------------------------------------------

CChildView::CChildView() : m_browser(this, this) {
  m_browser.Navigator()->SetMarqueeStep(3);
  // Turns true once the current slice has used kLayoutSliceMs, or at once if the clock was never
  // started. The methods that begin or continue a layout therefore restart m_sliceClock just
  // before they call the engine.
  m_browser.Navigator()->SetYield(
      [this] { return !m_sliceClock.isValid() || m_sliceClock.elapsed() >= kLayoutSliceMs; });
  m_wap = CmsSession()->TransportModel() != 0 ? 1 : 0;
}

CChildView::~CChildView() {
  // OnDestroy detaches again when the window is still there, and then finds m_live empty.
  // Destroying the window here, while the members still exist, lets OnDestroy use them.
  DetachRequests();
  if (m_hWnd) DestroyWindow();
}

BOOL CChildView::Create(const RECT& rect, CWnd* parent, UINT id, DWORD style) {
  return CWnd::Create(nullptr, style, rect, parent, id);
}

int CChildView::ScrollBarWidth() {
  QStyle* style = QApplication::style();
  return style ? style->pixelMetric(QStyle::PM_ScrollBarExtent) : 16;
}

int CChildView::OnCreate(CREATESTRUCT* cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  setFocusPolicy(Qt::StrongFocus);
  CRect rc;
  GetClientRect(&rc);
  const int sbw = ScrollBarWidth();
  m_originX = 0;
  m_originY = 0;
  m_info.viewheight = rc.Height();
  // The page gets what the scroll bar leaves: a client area 800 wide with a bar of 16 gives a view
  // of 784, and the bar starts at x 784. A window narrower than the bar gives 0, not a negative
  // width.
  m_info.viewwidth = std::max(0, rc.Width() - sbw);
  m_scroll = new QScrollBar(Qt::Vertical, this);
  m_scroll->setObjectName(QStringLiteral("cmsScrollBar"));
  m_scroll->setFocusPolicy(Qt::NoFocus);
  m_scroll->setGeometry(m_info.viewwidth, 0, sbw, m_info.viewheight);
  // Holds only until SyncScrollBar sets the range of a real page.
  m_scroll->setRange(0, 10);
  // Shown only while a page taller than the view is on screen.
  m_scroll->hide();
  connect(m_scroll, &QAbstractSlider::actionTriggered, this, [this](int a) { OnScrollAction(a); });
  return 0;
}

void CChildView::OnDestroy() {
  KillTimer(kTimerAnimate);
  KillTimer(kTimerRequest);
  KillTimer(kTimerDrawGuard);
  DetachRequests();
  CWnd::OnDestroy();
}

// Once Abandon succeeds and the relay entry is gone, a later callback finds no window and posts
// nothing. Clearing m_live frees no request; it only ends this window's record of them.
void CChildView::DetachRequests() {
  for (CWininetAsynHttpClient* request : m_live) {
    // A request whose end is being delivered stays registered: its stop
    // message finds this window gone and frees it.
    if (request->Abandon()) RequestRelay::Get().Forget(request);
  }
  m_live.clear();
  m_request = nullptr;
}

// ---- host operations ----------------------------------------------------

void CChildView::SetServer(const char* host, int port) {
  if (!host) return;
  m_server = std::string(host) + ":" + std::to_string(port);
  // m_info keeps a bare pointer into m_server, so it must be set again after each change of the
  // string, which may move its buffer. SetHomeUrl does the same for m_homeUrl.
  m_info.server = m_server.c_str();
}

void CChildView::SetHomeUrl(const char* address) {
  if (!address) return;
  m_homeUrl = address;
  m_info.homeurl = m_homeUrl.c_str();
}

// Makes the cache once; later calls return at once, so it can be called before each navigation.
// The cache is given a function instead of a name, so each call of it reads the session's current
// JID.
void CChildView::CreateCache() {
  if (m_cache) return;
  m_cache = std::make_unique<CWinCache>(GetDataFolder().c_str(), [] {
    return CJabberID(CmsSession()->OwnJid().c_str()).User();
  });
  m_cache->SetLimit(512);
}

// A null target serves decoding, layout and animation ticks, which have no image to draw into;
// OnPaint passes m_front. The canvases share m_canvasCache, though each lives only for one call.
void CChildView::MakeCanvas(CWinCanvas& canvas, QImage* target) {
  canvas.Create(target, 0, 0, GetViewWidth(), GetViewHeight(), m_info.fontheight, &m_canvasCache);
}

void CChildView::BrowseUrl(const char* address, int useCache) {
  // Refused while a request runs or a page is still being decoded or laid
  // out, as a link is.
  if (m_bBrowse || !address || IsLoadingPage()) return;
  // The engine reads its cache at once: an address opened before the host
  // navigated gets the cache first.
  CreateCache();
  const std::string target = address;
  CWinCanvas canvas;
  MakeCanvas(canvas, nullptr);
  // Held during Go so that a relayout or a paint that comes in the meantime leaves the page alone.
  // If the layout did not finish in this first slice, AfterLayoutStarted sets it again.
  m_drawing = 1;
  m_sliceClock.start();
  CCMSDocument* shown = m_browser.Go(&canvas, target.c_str(), useCache);
  m_drawing = 0;
  AfterLayoutStarted();
  // A page that Go returns at once needs its progress, history and paint updates here; one that
  // comes with a reply gets them in OnReply.
  if (shown) {
    Progress(0, 0);
    SendHistory();
    Invalidate();
  }
  ApplyPendingSize();
}

void CChildView::GoHome() {
  if (IsBusy()) return;
  BrowseUrl(m_homeUrl.c_str(), 0);
}

void CChildView::GoBack() {
  // Tested before the history is touched: Back would otherwise step to an address that BrowseUrl
  // then refuses, leaving the history out of step with the page on screen. GoForward has the same
  // order.
  if (IsBusy()) return;
  if (const char* address = m_browser.History()->Back()) BrowseUrl(std::string(address).c_str(), 1);
}

void CChildView::GoForward() {
  if (IsBusy()) return;
  if (const char* address = m_browser.History()->Forward())
    BrowseUrl(std::string(address).c_str(), 1);
}

void CChildView::Refresh() {
  if (IsBusy()) return;
  CreateCache();
  m_browser.Refresh();
}

// Also runs when the request timer fires. The request object is not deleted here: it stays in
// m_live until its stop message, and messages from it that are already queued no longer match
// m_request.
void CChildView::AbortRequest() {
  if (m_request) {
    Progress(0, 0);
    m_request->Reset();
    ForgetRequest();
  }
  KillTimer(kTimerRequest);
  // The reset request brings no reply: the window takes input again now.
  m_bBrowse = 0;
  ApplyPendingSize();
}

void CChildView::ForgetRequest() { m_request = nullptr; }

// ---- progress and history -----------------------------------------------

void CChildView::Progress(WPARAM kind, LPARAM amount) {
  // Kind 1 is a request sent, 2 the start of a body with its length, 3 bytes received with their
  // count, and 0 the end. SendMessage is synchronous, so the parent has dealt with it before this
  // returns.
  CWnd* parent = GetParent();
  if (parent && parent->m_hWnd) parent->SendMessage(WM_CMS_PROGRESS, kind, amount);
}

void CChildView::SendHistory() {
  CWnd* parent = GetParent();
  if (!parent || !parent->m_hWnd) return;
  CCMSHistory* history = m_browser.History();
  const WPARAM oldest = history->AtOldest() ? 1 : 0;
  const LPARAM newest = history->AtNewest() ? 1 : 0;
  parent->SendMessage(WM_CMS_HISTORY, oldest, newest);
}

// ---- requests -----------------------------------------------------------

void CChildView::SendRequest(const char* address, const uint8_t* data, uint32_t length, int kind) {
  // A request made while another is in flight is dropped, not queued, so callers that change the
  // history first have to check for themselves.
  if (m_bBrowse || !m_hWnd || !data || length == 0) return;
  auto* request = new HttpGet;
  // Registration, m_live, m_request and the timer all come before Start, so a callback that
  // arrives at once already finds its window and the request counts as the one in flight.
  RequestRelay::Get().Register(request, m_hWnd);
  request->SetResponse(&RequestRelay::Get());
  request->SetWap(m_wap);
  request->SetMaxReceive(kMaxReplyBytes);
  request->PostData(m_server.c_str(), reinterpret_cast<const char*>(data), int(length), nullptr);
  m_live.insert(request);
  m_request = request;
  m_bBrowse = 1;
  Progress(1, 1);
  SetTimer(kTimerRequest, kRequestMs);
  request->Start();
}

void CChildView::OnReply(CWininetAsynHttpClient* request, int status, std::string* body) {
  // Only the request in flight drives the page.
  if (!request || request != m_request) return;
  // Cleared before the decode, since the decode may send the page's image request and SendRequest
  // refuses while this is set.
  m_bBrowse = 0;
  // A 200 with an empty body decodes nothing and leaves the current page as it is.
  if (status == 200 && !body->empty()) {
    // Decoded in slices from here; a small page is whole at once.
    m_browser.PrepareReply(uint32_t(body->size()));
    // Moved into a member because WindowProc frees the reply when this returns, while later slices
    // still read the bytes.
    m_decodeBody = std::move(*body);
    m_decodeAt = 0;
    OnDecodeSlice();
  }
  // A 504 leaves the progress display running here. The stop message that follows finds m_status
  // at 504, not 200, and ends it then.
  if (status != 504) Progress(0, 0);
  m_status = status;
  ShowScrollBarIfNeeded();
  // The decode may have sent the page's image request: that one stays.
  if (m_request == request) {
    ForgetRequest();
    KillTimer(kTimerRequest);
  }
  SendHistory();
  Invalidate();
  ApplyPendingSize();
}

// The last message of a request, and the place where this window frees it. After a normal reply
// OnReply has already let go of m_request, so inFlight is false and little more than the delete is
// left to do.
void CChildView::OnRequestStopped(CWininetAsynHttpClient* request) {
  m_live.erase(request);
  const bool inFlight = request == m_request;
  // Read before the delete below, which takes the error text with it.
  const bool tooLarge = inFlight && request->GetLastErrorText() == kHttpReplyTooLarge;
  delete request;
  if (inFlight) {
    // It ended without a reply (refused, cut, failed): the window is usable.
    ForgetRequest();
    m_bBrowse = 0;
    KillTimer(kTimerRequest);
    // A page too large to take: the error page says so.
    if (tooLarge) {
      m_status = CCmsErrorPage::kTooLarge;
      ShowScrollBarIfNeeded();
    }
  }
  if (m_status != 200 || inFlight) {
    Progress(0, 0);
    Invalidate();
  }
  ApplyPendingSize();
}

// ---- messages -----------------------------------------------------------

LRESULT CChildView::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The three progress messages carry the request only as a value to compare with m_request. It is
  // not followed, so a late message from an aborted request moves nothing.
  switch (msg) {
    case WM_CMS_DATA:
      if (reinterpret_cast<CWininetAsynHttpClient*>(lParam) == m_request && wParam)
        Progress(3, LPARAM(wParam));
      return 0;
    case WM_CMS_BEGIN:
      if (reinterpret_cast<CWininetAsynHttpClient*>(lParam) == m_request)
        Progress(2, LPARAM(wParam));
      return 0;
    case WM_CMS_END:
      if (reinterpret_cast<CWininetAsynHttpClient*>(lParam) == m_request) Progress(0, 1);
      return 0;
    case WM_CMS_RETURN: {
      // Takes ownership of the payload, so it is freed even when OnReply ignores a reply from an
      // earlier request.
      std::unique_ptr<std::pair<CWininetAsynHttpClient*, std::string>> reply(
          reinterpret_cast<std::pair<CWininetAsynHttpClient*, std::string>*>(lParam));
      if (reply) OnReply(reply->first, int(wParam), &reply->second);
      return 0;
    }
    case WM_CMS_STOP:
      OnRequestStopped(reinterpret_cast<CWininetAsynHttpClient*>(lParam));
      return 0;
    case WM_CMS_ALERT: {
      std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(lParam));
      if (text) MessageBox("Do you real want to [ " + *text + " ]?", MB_OK);
      return 0;
    }
    case WM_CMS_FILLWHITE: {
      // The whole client area white: the next paint shows nothing else.
      m_front.fill(Qt::white);
      Invalidate();
      return 1;
    }
    case WM_CMS_TOPARENT: {
      CWnd* parent = GetParent();
      if (!parent || !parent->m_hWnd) return 0;
      parent->PostMessage(WM_CMS_TOPARENT, wParam, 0);
      return 1;
    }
    default:
      return CWnd::WindowProc(msg, wParam, lParam);
  }
}

BOOL CChildView::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = UINT(wParam & 0xFFFF);
  switch (id) {
    case ID_CMS_HOME: GoHome(); return TRUE;
    case ID_CMS_BACK: GoBack(); return TRUE;
    case ID_CMS_REFRESH: Refresh(); return TRUE;
    case ID_CMS_FORWARD: GoForward(); return TRUE;
    case ID_CMS_CLEARCACHE:
      // Without a cache there is nothing to clear, so no question is asked, but the command still
      // counts as handled.
      if (m_cache && CWnd::MessageBox("是否确定清除缓冲？", std::string(),
                                      MB_YESNO | MB_ICONEXCLAMATION) == IDYES)
        m_cache->Clear();
      return TRUE;
    default:
      break;
  }
  // Page menu ids are ID_PAGEMENU_FIRST plus the link's index, so the whole range goes to one
  // handler.
  if (id >= ID_PAGEMENU_FIRST && id <= ID_PAGEMENU_LAST) {
    OnPageMenuCommand(id);
    return TRUE;
  }
  return CWnd::OnCommand(wParam, lParam);
}

// ---- drawing ------------------------------------------------------------

void CChildView::Relayout() {
  // Stops a layout from starting inside another one or inside a paint, as both hold m_drawing
  // while they run.
  if (m_drawing) return;
  SetTimer(kTimerDrawGuard, kDrawGuardMs);
  m_drawing = 1;
  ++m_layouts;
  CWinCanvas canvas;
  MakeCanvas(canvas, nullptr);
  m_sliceClock.start();
  // The returned range is used only when the layout finished within this slice. Otherwise
  // AfterSlices asks the navigator for the range once all items are placed.
  const int range = m_browser.Navigator()->Relayout(&canvas);
  KillTimer(kTimerDrawGuard);
  m_drawing = 0;
  if (m_browser.LayoutPending()) {
    AfterLayoutStarted();
    return;
  }
  SyncScrollBar(range, m_browser.Navigator()->ScrollPosition());
}

void CChildView::AfterLayoutStarted() {
  if (!m_browser.LayoutPending() || !m_hWnd) return;
  // Busy until the page is whole: nothing draws or moves in a page whose
  // items are not all placed.
  m_drawing = 1;
  // Keeps a single chain of slices: a second layout begun while one is queued is picked up by the
  // slice already waiting.
  if (m_sliceScheduled) return;
  m_sliceScheduled = true;
  // A zero timer lets the event loop handle input and paints between slices, and Qt drops the call
  // if this object is destroyed first.
  QTimer::singleShot(0, this, [this] { OnLayoutSlice(); });
}

void CChildView::OnLayoutSlice() {
  // Cleared first, because the queued call is now used up. If the layout has ended in the
  // meantime, AfterSlices still has to run to release m_drawing.
  m_sliceScheduled = false;
  if (!m_hWnd) return;
  if (m_browser.LayoutPending()) {
    CWinCanvas canvas;
    MakeCanvas(canvas, nullptr);
    m_sliceClock.start();
    if (!m_browser.ContinueLayout(&canvas)) {
      m_sliceScheduled = true;
      QTimer::singleShot(0, this, [this] { OnLayoutSlice(); });
      return;
    }
  }
  AfterSlices();
}

void CChildView::OnDecodeSlice() {
  // A slice left in the queue after the body was used up finds it empty and does nothing.
  if (!m_hWnd || m_decodeAt >= m_decodeBody.size()) return;
  m_drawing = 1;
  CWinCanvas canvas;
  MakeCanvas(canvas, nullptr);
  m_sliceClock.start();
  const auto* bytes = reinterpret_cast<const uint8_t*>(m_decodeBody.data());
  const size_t size = m_decodeBody.size();
  // With nothing carried over, a part is kDecodePart bytes; with three times kDecodePart carried
  // it is six times that. The last part is cut to what remains.
  while (m_decodeAt < size) {
    // An element still incomplete is copied again with every part: the
    // parts grow with it, so a big picture is not copied over and over.
    const size_t part = std::min(size - m_decodeAt,
                                 std::max(kDecodePart, 2 * m_browser.Decoder()->CarriedLength()));
    const size_t at = m_decodeAt;
    m_decodeAt += part;
    // The last part goes through OnData, which completes the reply, and the earlier ones through
    // FeedPart. A body no longer than one part goes straight to OnData.
    if (m_decodeAt == size) {
      m_browser.OnData(&canvas, bytes + at, uint32_t(part));
      break;
    }
    m_browser.FeedPart(bytes + at, uint32_t(part));
    // The clock is read after a part is fed, so each slice moves on by at least one part, however
    // slow the decoding is.
    if (m_sliceClock.elapsed() >= kLayoutSliceMs) {
      QTimer::singleShot(0, this, [this] { OnDecodeSlice(); });
      return;
    }
  }
  // Swapping with an empty string gives the memory back, where clear() would usually keep the
  // capacity of a large page.
  std::string().swap(m_decodeBody);
  m_decodeAt = 0;
  m_drawing = 0;
  if (m_browser.LayoutPending()) {
    AfterLayoutStarted();
    return;
  }
  AfterSlices();
}

// The common end of slicing, reached from decoding as well as layout. m_drawing is released first
// because ApplyPendingSize may lead to Relayout, which returns at once while it is set.
void CChildView::AfterSlices() {
  // Whole (or replaced by another page meanwhile): the window is usable.
  m_drawing = 0;
  SyncScrollBar(m_browser.Navigator()->ScrollRange(), m_browser.Navigator()->ScrollPosition());
  Invalidate();
  // The animation's ticks gave way meanwhile.
  if (m_browser.Navigator()->Document() && m_browser.Navigator()->Animating())
    SetTimer(kTimerAnimate, kAnimateMs);
  ApplyPendingSize();
}

void CChildView::OnPaint() {
  CPaintDC dc(this);
  CRect rc;
  GetClientRect(&rc);
  dc.FillSolidRect(rc, 0xFFFFFF);
  const int w = GetViewWidth(), h = GetViewHeight();
  if (w <= 0 || h <= 0) return;
  // m_front is made anew only when the view size changes. Otherwise it keeps the last picture, so
  // a paint during a layout shows the previous page instead of a half-placed one.
  if (m_front.width() != w || m_front.height() != h) {
    m_front = QImage(w, h, QImage::Format_RGB32);
    m_front.fill(Qt::white);
  }
  if (ShowsError()) {
    // The server refused the page: the error page in its place, until the
    // next page is laid out.
    CWinCanvas canvas;
    MakeCanvas(canvas, &m_front);
    // The link's area is kept in view coordinates for OnLButtonDown to test clicks against.
    m_retryArea = CCmsErrorPage::Draw(&canvas, m_status, ErrorPalette());
    canvas.Flush();
  } else if (!m_drawing && m_browser.Navigator()->Document()) {
    m_drawing = 1;
    SetTimer(kTimerDrawGuard, kDrawGuardMs);
    CWinCanvas canvas;
    MakeCanvas(canvas, &m_front);
    m_browser.Navigator()->Draw(&canvas);
    canvas.Flush();
    KillTimer(kTimerDrawGuard);
    m_drawing = 0;
  }
  dc.BitBlt(m_originX, m_originY, w, h, m_front, 0, 0);
}

CCmsErrorPage::Palette CChildView::ErrorPalette() {
  // The colours of the page last shown, so the error page looks like it.
  CCmsErrorPage::Palette palette = CCmsErrorPage::ThemePalette(m_theme);
  // The theme's colours stand when no page has been shown; otherwise all six are replaced by the
  // page's own.
  if (CCMSDocument* doc = m_browser.Navigator()->Document())
    for (int i = 0; i < 6; ++i) palette.colour[i] = doc->PaletteColor(i);
  return palette;
}

// ---- size ---------------------------------------------------------------

void CChildView::OnSize(UINT type, int cx, int cy) {
  if (IsBusy()) {
    // Applied once the window is idle again.
    m_sizePending = true;
    return;
  }
  CWnd::OnSize(type, cx, cy);
  ApplySize();
}

// Does nothing unless a resize was put off and the window is idle, so it can be called wherever
// busy time may end. The flag is cleared first: ApplySize may start a sliced layout, and a resize
// during that sets it again.
void CChildView::ApplyPendingSize() {
  if (m_sizePending && !IsBusy() && m_hWnd) {
    m_sizePending = false;
    ApplySize();
  }
}

void CChildView::ApplySize() {
  if (!m_scroll) return;
  m_originX = 0;
  // With m_viewFlag off the page starts 40 pixels down and GetViewHeight takes off 64: a client
  // height of 600 gives a page from 40 to 576, with 24 pixels left below it.
  m_originY = m_viewFlag ? 0 : 40;
  CRect rc;
  GetClientRect(&rc);
  const int sbw = ScrollBarWidth();
  const int width = std::max(0, rc.Width() - sbw);
  const int height = rc.Height();
  // An unchanged size ends here, which spares the page a full layout.
  if (width == m_info.viewwidth && height == m_info.viewheight) return;
  m_info.viewwidth = width;
  m_info.viewheight = height;
  m_scroll->setGeometry(m_originX + width, m_originY, sbw, GetViewHeight());
  if (m_browser.Navigator()->Document()) Relayout();
  Invalidate();
}

// ---- input --------------------------------------------------------------

BOOL CChildView::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && msg->hwnd == m_hWnd) {
    OnKey(UINT(msg->wParam));
    return TRUE;  // every key-down is the page's
  }
  return CWnd::PreTranslateMessage(msg);
}

void CChildView::OnKey(UINT vk) {
  if (ShowsError()) {
    // The error page's one link: Space (or Enter) asks again.
    if (vk == VK_SPACE || vk == VK_RETURN) Refresh();
    return;
  }
  if (m_drawing || !m_browser.Navigator()->Document()) return;
  CCMSNavigator* nav = m_browser.Navigator();
  int scroll;
  switch (vk) {
    case VK_LEFT:
      scroll = nav->Left();
      // -1 means there is no move to show, so the scroll bar and the picture stay as they are.
      if (scroll == -1) return;
      break;
    case VK_RIGHT:
      scroll = nav->Right();
      if (scroll == -1) return;
      break;
    case VK_UP: scroll = nav->Up(); break;
    case VK_DOWN: scroll = nav->Down(); break;
    case VK_HOME: scroll = nav->Home(); break;
    case VK_END: scroll = nav->End(); break;
    case VK_SPACE:
      // While a request runs, activation is refused as a click is: a link
      // or a submit now would be dropped after joining the history.
      if (IsBusy() || !nav->Activate()) return;
      // Asked for afresh after Activate, which may have changed the page or its position.
      scroll = m_browser.Navigator()->ScrollPosition();
      break;
    default:
      return;
  }
  AfterMove(scroll);
}

void CChildView::AfterMove(int scroll) {
  if (m_scroll) {
    // The page has already moved and the bar only follows, so its signals are held back while the
    // value is set.
    const QSignalBlocker block(m_scroll);
    m_scroll->setValue(scroll);
  }
  Invalidate();
}

void CChildView::SyncScrollBar(int range, int position) {
  if (!m_scroll) return;
  {
    const QSignalBlocker block(m_scroll);
    // The range goes before the value, because Qt clamps a value to the range in force: position
    // 500 set against the initial maximum of 10 would become 10.
    m_scroll->setRange(0, std::max(0, range));
    m_scroll->setPageStep(std::max<int>(1, GetViewHeight()));
    m_scroll->setValue(position);
  }
  ShowScrollBarIfNeeded();
}

void CChildView::ShowScrollBarIfNeeded() {
  if (!m_scroll) return;
  // A page that fits the view has nothing to scroll: no bar.
  m_scroll->setVisible(!ShowsError() && m_browser.Navigator()->Document() &&
                       m_scroll->maximum() > 0);
}

void CChildView::OnLButtonDown(UINT flags, CPoint point) {
  SetFocus();
  if (IsBusy()) return;
  if (ShowsError()) {
    // Clicks come in window coordinates and are turned into view coordinates: with m_originY at
    // 40, a click at y 100 is tested at y 60. The page's Click below needs the same shift.
    if (m_retryArea.Contains(point.x - m_originX, point.y - m_originY)) Refresh();
    return;
  }
  if (!m_browser.Navigator()->Document()) return;
  if (m_browser.Navigator()->Click(point.x - m_originX, point.y - m_originY))
    AfterMove(m_browser.Navigator()->ScrollPosition());
}

BOOL CChildView::OnMouseWheel(UINT flags, short delta, CPoint) {
  // Returns TRUE even when the page cannot scroll, so the wheel event counts as handled. A turn
  // moves one line whatever the size of delta; only its sign is used.
  if (IsBusy() || ShowsError() || !m_browser.Navigator()->Document()) return TRUE;
  CCMSNavigator* nav = m_browser.Navigator();
  AfterMove(delta < 0 ? nav->LineDown() : nav->LineUp());
  return TRUE;
}

void CChildView::OnScrollAction(int action) {
  CCMSNavigator* nav = m_browser.Navigator();
  if (IsBusy() || ShowsError() || !nav->Document()) {
    // Qt reports the action after moving the slider but before taking over its value, so setting
    // the position here puts the bar back where the page is.
    m_scroll->setSliderPosition(nav->ScrollPosition());
    return;
  }
  int scroll = nav->ScrollPosition();
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: scroll = nav->LineUp(); break;
    case QAbstractSlider::SliderSingleStepAdd: scroll = nav->LineDown(); break;
    case QAbstractSlider::SliderPageStepSub: scroll = nav->PageUp(); break;
    case QAbstractSlider::SliderPageStepAdd: scroll = nav->PageDown(); break;
    case QAbstractSlider::SliderToMinimum: scroll = nav->Home(); break;
    case QAbstractSlider::SliderToMaximum: scroll = nav->End(); break;
    case QAbstractSlider::SliderMove: scroll = nav->SetScrollPosition(m_scroll->sliderPosition()); break;
    default: return;
  }
  // The navigator's answer overrides where Qt put the slider: if it is dragged to 300 and the
  // navigator settles on 280, the bar goes to 280.
  m_scroll->setSliderPosition(scroll);
  Invalidate();
  SetFocus();
}

// ---- timers -------------------------------------------------------------

void CChildView::OnTimer(UINT_PTR id) {
  switch (id) {
    case kTimerAnimate: {
      // Stopped before the tick and set again after it, so slow ticks do not pile up. A tick that
      // finds the window drawing does not set it again; AfterSlices restarts the animation.
      KillTimer(kTimerAnimate);
      if (m_drawing || !m_browser.Navigator()->Document()) return;
      CWinCanvas canvas;
      MakeCanvas(canvas, nullptr);
      m_browser.Navigator()->Tick(&canvas);
      // A ticker keeps moving while the page animates.
      if (m_browser.Navigator()->Animating()) SetTimer(kTimerAnimate, kAnimateMs);
      return;
    }
    case kTimerRequest:
      // Reached when kRequestMs has passed without a reply or a stop, both of which kill this
      // timer for the request in flight.
      AbortRequest();
      m_bBrowse = 0;
      ApplyPendingSize();
      return;
    case kTimerDrawGuard:
      // Relayout and OnPaint kill this timer on their normal way out. If it does fire, it releases
      // m_drawing so the window does not stay locked.
      KillTimer(kTimerDrawGuard);
      m_drawing = 0;
      ApplyPendingSize();
      return;
    default:
      CWnd::OnTimer(id);
  }
}

// ---- CCMSWatcher --------------------------------------------------------

void CChildView::OnAction(const char* text) {
  CCmsActionRunner runner(this, CmsSession(), CmsPeers());
  runner.Run(Copy(text).c_str());
}

void CChildView::OnOpenLink(const char* address, const char* prompt, const char* name,
                            uint8_t mode) {
  if (IsBusy() || !address) return;
  // The address and the variable name are copied before the dialog opens, since its message loop
  // may replace the page that owns them. BrowseUrl checks again afterwards whether a request is
  // running.
  const std::string target = address;
  if (!prompt || !*prompt) {
    BrowseUrl(target.c_str(), 0);
    return;
  }
  CPromptDlg dlg(this);
  dlg.m_prompt = prompt;
  const std::string variable = Copy(name);
  if (dlg.DoModal() == IDOK) BrowseUrl(PromptAddress(target, variable, dlg.m_value).c_str(), 0);
  if (m_hWnd) SetFocus();
}

void CChildView::OnConfirmLink(const char* address, const char* question) {
  const std::string target = Copy(address);
  // m_hWnd is tested after the box closes, because the window may have been destroyed while the
  // question was open.
  if (MessageBox(Copy(question), MB_YESNO | MB_ICONQUESTION) == IDYES && m_hWnd)
    BrowseUrl(target.c_str(), 0);
}

bool CChildView::IsServiceHostOf(const std::string& utf8Address) {
  const std::string host = HostOf(utf8Address);
  if (host.empty()) return false;
  // m_server has the form host:port, so "host:80" is compared as "host". The last colon is taken,
  // which leaves any colons inside the host part alone.
  const size_t colon = m_server.rfind(':');
  if (colon != std::string::npos && host == m_server.substr(0, colon)) return true;
  return CmsSession()->IsServiceHost(host);
}

void CChildView::OnOpenExternal(const char* address, const char* caption) {
  const std::string ansi = Copy(address);
  const bool ours = IsServiceHostOf(AnsiToUtf8(std::string_view(ansi)));
  CCmsSession* session = CmsSession();
  // The host test needs UTF-8, and the finished address comes back as UTF-8, while the browser
  // call takes ANSI, hence the two conversions. An empty result opens nothing.
  const std::string url =
      ExternalAddress(ansi, ours, session->NevaroUser(), session->NevaroSessionID());
  if (!url.empty()) OpenWebPageInBrowser(Utf8ToAnsi(std::string_view(url)));
  if (m_hWnd) SetFocus();
}

void CChildView::OnSubmitForm(CCMSForm* form) {
  // A form sent while a request runs would join the history and then be
  // dropped; it is refused as a link is.
  if (form && !IsBusy()) m_browser.SendFormRequest(form);
}

void CChildView::OnInputField(CCMSFormItem* item) {
  if (!item) return;
  const uint64_t generation = m_generation;
  // Owned by the page, the box is modal to the window it lies in: the page
  // behind takes no click (a submit with the field still empty) while the
  // user types.
  CInputDlg dlg(this);
  dlg.m_hasField = true;
  // The dialog edits a copy of the field, so cancelling leaves the page untouched and the box does
  // not depend on the item while it is open.
  dlg.m_field = CmsFieldValue::From(*item);
  const INT_PTR result = dlg.DoModal();
  // The page may have been replaced while the dialog ran.
  if (result == IDOK && generation == m_generation) {
    // The item is touched only after the generation test, as it may no longer exist once the page
    // has changed. The redraw includes a layout because the new value may take a different amount
    // of room.
    dlg.m_field.ApplyTo(*item);
    OnRedraw(1);
  }
  // The window the box was modal to is the active one again, with the
  // keyboard in the page.
  if (m_hWnd) {
    SetActiveWindow();
    SetFocus();
  }
}

void CChildView::OnPickContact(CCMSFormItem* item) {
  if (!item) return;
  const uint64_t generation = m_generation;
  std::vector<std::string> jids;
  // The generation is compared last, after the picker has closed, since the page may change while
  // it is open. Only the user part of the first chosen JID goes into the field.
  if (CmsPeers()->PickContacts(1, jids) && !jids.empty() && generation == m_generation) {
    item->SetValue(CJabberID(jids[0].c_str()).User().c_str());
    OnRedraw(1);
  }
  if (m_hWnd) SetFocus();
}

void CChildView::OnPageLaidOut(int scrollHeight, int animate) {
  // Clears the status of an earlier refusal before the scroll bar is updated, because the bar
  // stays hidden while the error page shows.
  m_status = 200;
  SyncScrollBar(scrollHeight, m_browser.Navigator()->ScrollPosition());
  Invalidate();
  if (animate && m_hWnd) SetTimer(kTimerAnimate, kAnimateMs);
}

void CChildView::OnStopAnimation() {
  // Marks the items held so far as out of date: a dialog, contact picker or menu opened earlier
  // finds a different number and leaves them alone.
  ++m_generation;
  if (m_hWnd) KillTimer(kTimerAnimate);
}

void CChildView::OnRedraw(int relayout) {
  if (relayout) Relayout();
  Invalidate();
}

void CChildView::OnAlert(const char* text) {
  // Shown once the page is finished, never in the middle of a decode.
  if (!m_hWnd) return;
  // The message carries its own copy, as the text may be gone by the time it is handled.
  // WindowProc frees it, or the callback does if the message is dropped.
  auto* copy = new std::string(Copy(text));
  ::PostMessage(m_hWnd, WM_CMS_ALERT, 0, reinterpret_cast<LPARAM>(copy), [copy] { delete copy; });
}

// ---- page menu ----------------------------------------------------------

void CChildView::ShowPageMenu(const std::string& group) {
  CCMSDocument* doc = m_browser.Navigator()->Document();
  CMenu menu;
  menu.CreatePopupMenu();
  if (doc) {
    for (size_t i = 0; i < doc->LinkCount(); ++i) {
      const CCMSLink* link = doc->LinkAt(i);
      if (!link || !link->name || group != link->name) continue;
      const char* text = link->altCaption && *link->altCaption ? link->altCaption : link->caption;
      // The id holds the link's index in the whole page, not in the group: if links 0, 2 and 5
      // match, the ids are ID_PAGEMENU_FIRST plus 0, 2 and 5, and OnPageMenuCommand needs no group
      // to find the link.
      menu.AppendMenu(MF_STRING, UINT_PTR(ID_PAGEMENU_FIRST + i), text ? text : "");
    }
  }
  m_menuGeneration = m_generation;
  CRect rc;
  GetWindowRect(&rc);
  menu.TrackPopupMenu(TPM_LEFTBUTTON, rc.left + 50, rc.top + 50, this);
}

void CChildView::OnPageMenuCommand(UINT id) {
  CCMSDocument* doc = m_browser.Navigator()->Document();
  // The menu's entries name links of the page it was shown for.
  if (!doc || m_menuGeneration != m_generation) return;
  // OnCommand passes only ids from ID_PAGEMENU_FIRST upwards, so this cannot go below zero; the
  // upper end is checked against the page's links.
  const size_t index = id - ID_PAGEMENU_FIRST;
  if (index >= doc->LinkCount()) return;
  const CCMSLink* link = doc->LinkAt(index);
  if (!link || !link->target) return;
  std::string target = link->target;
  // Keeps the length that fits a terminated buffer of kMenuTargetBuffer characters. The cut comes
  // before the test for a final "=", and is repeated after a name is added.
  if (target.size() > kMenuTargetBuffer - 1) target.resize(kMenuTargetBuffer - 1);
  // A target that ends in "=" is completed with the name of the focused item's link: "page?id="
  // with the name "42" becomes "page?id=42". Without a focused, named link the command is dropped.
  if (!target.empty() && target.back() == '=') {
    CCMSPageItem* focused = m_browser.Navigator()->FocusedItem();
    if (!focused || !focused->link || !focused->link->name) return;
    target += focused->link->name;
    if (target.size() > kMenuTargetBuffer - 1) target.resize(kMenuTargetBuffer - 1);
  }
  // Everything needed is copied out of the link first, because the calls below may replace the
  // page that owns it.
  const std::string confirm = Copy(link->confirm);
  const std::string prompt = Copy(link->prompt);
  const std::string name = Copy(link->name);
  const uint8_t mode = link->mode;
  // An action comes before a confirmation, and a confirmation before a prompt, so a link with both
  // of the latter asks only the question. The prefix has seven characters: "action:call" passes on
  // "call".
  if (target.rfind("action:", 0) == 0) {
    OnAction(target.c_str() + 7);
  } else if (!confirm.empty()) {
    OnConfirmLink(target.c_str(), confirm.c_str());
  } else {
    OnOpenLink(target.c_str(), prompt.empty() ? nullptr : prompt.c_str(),
               name.empty() ? nullptr : name.c_str(), mode);
  }
}

// ---- CCmsActionSite -----------------------------------------------------

void CChildView::OpenWebPage(const std::string& address) {
  // An address that IsWebAddress turns down is ignored without a message.
  if (IsWebAddress(AnsiToUtf8(std::string_view(address)))) OpenWebPageInBrowser(address);
}

int CChildView::MessageBox(const std::string& text, unsigned type) {
  return CWnd::MessageBox(text, std::string(), type);
}

bool CChildView::ChoosePicture(std::string& nativePath) {
  FileDialogRequest request;
  request.owner = m_hWnd;
  request.filter = "图片类型 (*.png;*.jpg;*.gif)|*.png; *.jpg; *.gif||";
  request.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_ALLOWMULTISELECT | OFN_EXPLORER;
  std::vector<std::string> paths;
  // On cancel nativePath keeps its old value; otherwise it gets the first path returned.
  if (!ShowFileDialog(request, paths) || paths.empty()) return false;
  nativePath = NativePathFromAnsi(paths[0]);
  return true;
}

// ---- CCMSClient ---------------------------------------------------------

const char* CChildView::GetUserName() {
  // Kept in a member because the caller and m_info.username receive bare pointers; they hold until
  // the next call. GetSessionID keeps its text in the same way.
  m_userName = AnsiToUtf8(std::string_view(CmsSession()->NevaroUser()));
  m_info.username = m_userName.c_str();
  return m_userName.c_str();
}

uint16_t CChildView::GetViewHeight() {
  return uint16_t(m_viewFlag ? m_info.viewheight : std::max(0, m_info.viewheight - 64));
}

uint8_t CChildView::GetFlags() {
  // One bit for each flag: flag0 and flag2 set without flag1 give 1 + 4 = 5.
  return uint8_t((m_info.flag0 ? 1 : 0) | (m_info.flag1 ? 2 : 0) | (m_info.flag2 ? 4 : 0));
}

int CChildView::GetStockText(int index, char* buffer, int size) {
  // Returns the full length even when the text was cut, so a caller can measure with a null
  // buffer. For a text of 10 characters and a size of 4, three characters and the terminator are
  // written and 10 is returned.
  const int length = int(std::strlen(kCMSStockText));
  if (buffer && size > 0) {
    const int n = std::min(length, size - 1);
    std::memcpy(buffer, kCMSStockText, size_t(n));
    buffer[n] = '\0';
  }
  return length;
}

int CChildView::GetLongitude() {
  int x = 0, y = 0;
  // Without a known location both coordinates read as 0. Longitude is the first value Location
  // fills in and latitude the second.
  return CmsSession()->Location(x, y) ? x : 0;
}

int CChildView::GetLatitude() {
  int x = 0, y = 0;
  return CmsSession()->Location(x, y) ? y : 0;
}

const char* CChildView::GetSessionID() {
  m_sessionId = CmsSession()->NevaroSessionID();
  return m_sessionId.c_str();
}
