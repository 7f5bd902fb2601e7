// CChildView: the browser window of the service's content pages.
//
// It owns the page engine (CCMSBrowser) and the page cache, answers the
// engine as its CCMSClient and CCMSWatcher, paints pages through a
// CWinCanvas, turns keys, mouse, wheel and its scroll bar into navigator
// moves, and carries out links, prompts, confirmations, form dialogs and
// page actions (CCmsActionRunner).
//
// Requests: every request the engine wants is posted to the content server
// as one HttpGet. The library's callbacks, on the request's thread, only
// hand the event to the UI thread (PostMessage to this window: 1026 a
// piece, 1027 the request ended, 1028 the whole reply, 1029 and 1030 the
// body began and ended); the engine, the widgets, the timers and message
// boxes are touched on the UI thread only, and no lock is held across the
// UI. Only the request in flight drives the page: a reply of a request that
// was aborted or superseded is dropped. Only status 200 replies are decoded.
// Every request has the 20-second time-out (timer 102); a request that ends
// without a reply leaves the window usable. A reply larger than
// kMaxReplyBytes is cut off at that size and the error page says so. When
// the window is destroyed, its running requests are abandoned: no callback
// reaches it afterwards.
//
// A page of many thousands of items is decoded and laid out in slices of
// at most kLayoutSliceMs, on later turns of the UI thread's loop: the window
// keeps answering (input waits as while a request runs; an address opened
// meanwhile is refused as while a request runs) and shows the page once it
// is whole.
//
// Progress goes to the parent (message 1133): (1, 1) a request was sent,
// (2, total) the reply's length, (3, n) a piece, (0, 1) the body is
// complete, (0, 0) the request is over. After each page shown the parent
// gets 1148 (wParam at the oldest history entry, lParam at the newest),
// which the stacked control of the content page passes to its caption bar
// as the state of the back and forward buttons.
//
// Everything runs on the UI thread.
#pragma once

#include <memory>
#include <set>
#include <string>

#include <QElapsedTimer>
#include <QImage>

#include "app/cms/engine/CMSBrowser.h"
#include "app/cms/engine/CMSHost.h"
#include "app/cms/engine/CMSPageCache.h"
#include "app/cms/window/CmsActions.h"
#include "app/cms/window/CmsErrorPage.h"
#include "app/cms/window/WinCanvas.h"
#include "app/ui/Wnd.h"

class QScrollBar;
class CWininetAsynHttpClient;

class CChildView : public CWnd, public CCMSWatcher, public CCMSClient, private CCmsActionSite {
  Q_OBJECT

 public:
  // Timers.
  static constexpr UINT kTimerAnimate = 101;
  static constexpr UINT kTimerRequest = 102;
  static constexpr UINT kTimerDrawGuard = 103;
  static constexpr UINT kAnimateMs = 25;
  static constexpr UINT kRequestMs = 20000;
  static constexpr UINT kDrawGuardMs = 10000;
  // A decode or layout works at most this long before the window's loop
  // gets a turn; a reply is decoded in parts of at least kDecodePart bytes.
  static constexpr int kLayoutSliceMs = 20;
  static constexpr size_t kDecodePart = 16 * 1024;
  // Messages.
  static constexpr UINT WM_CMS_DATA = 1026;
  static constexpr UINT WM_CMS_STOP = 1027;
  static constexpr UINT WM_CMS_RETURN = 1028;
  static constexpr UINT WM_CMS_BEGIN = 1029;
  static constexpr UINT WM_CMS_END = 1030;
  static constexpr UINT WM_CMS_ALERT = 1031;
  static constexpr UINT WM_CMS_FILLWHITE = 1132;
  static constexpr UINT WM_CMS_PROGRESS = 1133;
  static constexpr UINT WM_CMS_TOPARENT = 1145;
  static constexpr UINT WM_CMS_HISTORY = 1148;
  // Commands (menu resource 214) and the page menu's range.
  static constexpr UINT ID_CMS_HOME = 32832;
  static constexpr UINT ID_CMS_BACK = 32833;
  static constexpr UINT ID_CMS_REFRESH = 32834;
  static constexpr UINT ID_CMS_CLEARCACHE = 32835;
  static constexpr UINT ID_CMS_FORWARD = 32837;
  static constexpr UINT ID_PAGEMENU_FIRST = 1000;
  static constexpr UINT ID_PAGEMENU_LAST = 1100;
  static constexpr int kScrollBarId = 103;
  static constexpr size_t kMenuTargetBuffer = 256;
  // No real page comes near this; a reply that grows past it (or is
  // announced longer) is cut off and the error page shows instead.
  static constexpr size_t kMaxReplyBytes = 8u << 20;

  CChildView();
  ~CChildView() override;

  BOOL Create(const RECT& rect, CWnd* parent, UINT id,
              DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS);
  using CWnd::Create;

  void SetServer(const char* host, int port);
  void SetHomeUrl(const char* address);
  void CreateCache();
  void BrowseUrl(const char* address, int useCache);
  void GoHome();
  void GoBack();
  void GoForward();
  void Refresh();
  void AbortRequest();

  // State (host dialog, tests).
  bool IsBusy() const { return m_bBrowse || m_drawing; }
  bool IsBrowsing() const { return m_bBrowse != 0; }
  // A page is being decoded or laid out in slices (the window answers
  // meanwhile; the page shows once it is whole).
  bool IsLoadingPage() const { return m_decodeAt < m_decodeBody.size() || m_browser.LayoutPending(); }
  int HttpStatus() const { return m_status; }
  // The server answered the last request with an error: the error page is
  // on screen (its retry link asks again).
  bool ShowsError() const { return m_status != 200 && m_status != 0; }
  const CCmsErrorPage::Area& RetryArea() const { return m_retryArea; }
  const std::string& Server() const { return m_server; }
  const std::string& HomeUrl() const { return m_homeUrl; }
  CWinCache* Cache() const { return m_cache.get(); }
  CCMSBrowser* Browser() { return &m_browser; }
  CCMSNavigator* Navigator() { return m_browser.Navigator(); }
  QScrollBar* ScrollBar() const { return m_scroll; }
  int LayoutCount() const { return m_layouts; }
  CWinCanvasCache* CanvasCache() { return &m_canvasCache; }
  bool HasRequestInFlight() const { return m_request != nullptr; }
  size_t LiveRequests() const { return m_live.size(); }
  static int ScrollBarWidth();
  // Takes every key-down of the window.
  BOOL PreTranslateMessage(MSG* msg) override;

  // CCMSWatcher.
  void OnPhoneCall(const char* number) override {}
  void OnSms(const char* text) override {}
  void OnAction(const char* text) override;
  void OnOpenLink(const char* address, const char* prompt, const char* name,
                  uint8_t mode) override;
  void OnConfirmLink(const char* address, const char* question) override;
  void OnOpenExternal(const char* address, const char* caption) override;
  void OnSubmitForm(CCMSForm* form) override;
  void OnInputField(CCMSFormItem* item) override;
  void OnPickContact(CCMSFormItem* item) override;
  void SendRequest(const char* address, const uint8_t* data, uint32_t length, int kind) override;
  void OnPageLaidOut(int scrollHeight, int animate) override;
  void OnStopAnimation() override;
  void OnRedraw(int relayout) override;
  void OnAlert(const char* text) override;

  // CCMSClient.
  const char* GetUserName() override;
  uint8_t GetDeviceByte() override { return uint8_t(m_info.devicebyte); }
  const char* GetPlatformText() override { return m_info.platformtext; }
  uint16_t GetViewHeight() override;
  uint16_t GetViewWidth() override { return uint16_t(m_info.viewwidth); }
  int GetCacheSize() override { return m_info.cacheon ? m_info.cachekb * 1024 : 0; }
  uint8_t GetOptionByte() override { return uint8_t(m_info.option); }
  uint8_t GetFlags() override;
  CCMSCache* GetCache() override { return m_cache.get(); }
  int GetReserved10(int32_t, int32_t) override { return 0; }
  int GetStockText(int index, char* buffer, int size) override;
  uint8_t GetMarkerByte() override { return 255; }
  int GetLongitude() override;
  int GetLatitude() override;
  const char* GetSessionID() override;
  COLORREF GetThemeColor(int index) override { return CMSThemeColor(m_theme, index); }
  int PreferClientColors() override { return 0; }

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  int OnCreate(CREATESTRUCT* cs) override;
  void OnDestroy() override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
  void OnSize(UINT type, int cx, int cy) override;
  void OnTimer(UINT_PTR id) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnRButtonDown(UINT flags, CPoint point) override {}
  void OnContextMenu(CWnd*, CPoint) override {}
  BOOL OnMouseWheel(UINT flags, short delta, CPoint screenPoint) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  // CCmsActionSite.
  void BrowseUrl(const std::string& address) override { BrowseUrl(address.c_str(), 0); }
  void OpenWebPage(const std::string& address) override;
  int MessageBox(const std::string& text, unsigned type) override;
  bool ChoosePicture(std::string& nativePath) override;
  void ShowPageMenu(const std::string& group) override;

  void MakeCanvas(CWinCanvas& canvas, QImage* target);
  void Relayout();
  // After an engine call that may lay the page out: a layout left pending
  // goes on in slices on later turns of the loop, the window busy meanwhile.
  void AfterLayoutStarted();
  void OnLayoutSlice();
  // Decodes the reply body kept in m_decodeBody for one slice.
  void OnDecodeSlice();
  void AfterSlices();
  void OnKey(UINT vk);
  void OnScrollAction(int action);
  void AfterMove(int scroll);
  void SyncScrollBar(int range, int position);
  void ShowScrollBarIfNeeded();
  CCmsErrorPage::Palette ErrorPalette();
  void ApplySize();
  void ApplyPendingSize();
  void Progress(WPARAM kind, LPARAM amount);
  void SendHistory();
  void OnPageMenuCommand(UINT id);
  void ForgetRequest();
  void DetachRequests();
  void OnReply(CWininetAsynHttpClient* request, int status, std::string* body);
  void OnRequestStopped(CWininetAsynHttpClient* request);
  bool IsServiceHostOf(const std::string& utf8Address);

  int m_status = 200;
  CCMSClientInfo m_info;
  std::string m_server;
  std::string m_homeUrl;
  std::string m_userName;
  std::string m_sessionId;
  CCMSBrowser m_browser;
  std::unique_ptr<CWinCache> m_cache;
  QScrollBar* m_scroll = nullptr;
  int m_originX = 0;
  int m_originY = 0;
  uint8_t m_viewFlag = 1;
  int m_wap = 0;
  int m_bBrowse = 0;
  int m_drawing = 0;
  int m_theme = 0;
  CWininetAsynHttpClient* m_request = nullptr;
  // Every request not yet ended (the one in flight and those still ending).
  std::set<CWininetAsynHttpClient*> m_live;
  // Bumped whenever the page on screen is replaced.
  uint64_t m_generation = 0;
  uint64_t m_menuGeneration = 0;
  bool m_sizePending = false;
  int m_layouts = 0;
  CWinCanvasCache m_canvasCache;
  QImage m_front;
  CCmsErrorPage::Area m_retryArea;
  // The time of the layout slice that runs.
  QElapsedTimer m_sliceClock;
  bool m_sliceScheduled = false;
  // A reply body being decoded in slices, and how far.
  std::string m_decodeBody;
  size_t m_decodeAt = 0;
};
