/*
 * Lays out a page as a caption above a browser in pane 0 of a stacked control, with a progress
 * strip along the bottom, and turns window messages into browser commands. OnInitDialog builds the
 * children; from then on OnSize keeps them fitted, and Browser looks the browser up in the stack
 * on each call instead of keeping a pointer. Button and progress messages arrive in WindowProc and
 * branch to OnNavigateButton and OnProgress. m_homeKind feeds both the caption and the address
 * TryNavigate opens, and m_progressRect carries the strip's place from the layout code to
 * OnProgress.
 */
#include "app/cms/window/CmsPage.h"

#include "app/cms/window/ChildView.h"
#include "app/cms/window/CmsHost.h"
#include "app/uikit/Buttons.h"

namespace {

void RegisterPageTemplate() {
  static bool done = false;
  if (done) return;
  done = true;
  DialogTemplate t;
  t.id = int(CCmsPage::kTemplate);
  t.style = WS_CHILD | DS_CONTROL;
  t.cx = 160;
  t.cy = 240;
  t.fontFace = "System";
  t.pointSize = 10;
  t.items = {{"STATIC", "", CCmsPage::kStackId, 0, 0, 160, 240, WS_VISIBLE}};
  RegisterDialogTemplate(t);
}

}  // namespace

// The comma expression registers the template before the base constructor receives its id.
CCmsPage::CCmsPage(CWnd* parent) : CDialog((RegisterPageTemplate(), kTemplate), parent) {}

// The window has to go here, while m_stack and m_progress still exist: members are destroyed only
// after this body.
CCmsPage::~CCmsPage() {
  if (m_hWnd) DestroyWindow();
}

BOOL CCmsPage::Create(CWnd* parent) { return CDialog::Create(kTemplate, parent); }

const char* CCmsPage::CaptionFor(int kind) { return kind ? " 资讯" : " 社区"; }

// Null until OnInitDialog has attached the stack, and also when pane 0 holds no CChildView, so
// callers must test the result.
CChildView* CCmsPage::Browser() const {
  if (!m_stack.m_hWnd) return nullptr;
  return dynamic_cast<CChildView*>(m_stack.GetPaneWnd(0));
}

BOOL CCmsPage::OnInitDialog() {
  CDialog::OnInitDialog();
  m_stack.SubclassDlgItem(kStackId, this);
  CRect client;
  GetClientRect(&client);
  m_stack.MoveWindow(client);
  auto* caption = new CRubricWnd;
  caption->SetMode(1);
  caption->Create(CaptionFor(m_homeKind), WS_CHILD | WS_VISIBLE,
                  CRect(0, 0, client.Width(), CStackedWndCtrl::kCaptionHeight), &m_stack, 0);
  auto* browser = new CChildView;
  browser->Create(client, &m_stack, 1, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS);
  m_stack.AddPane(caption, browser);
  m_progressRect = ProgressRectFor(client);
  m_progress.Create(m_progressRect, this, kProgressId, WS_CHILD);
  m_progress.ShowWindow(SW_HIDE);
  return TRUE;
}

CRect CCmsPage::ProgressRectFor(const CRect& rc) const {
  // Along the bottom edge, whole: the strip ends on the page's last row.
  CRect r = rc;
  // A client area 300 wide and 200 high gives a strip from y 184 to 200, ending one pixel more
  // than a scroll bar's width short of the right edge.
  r.top = r.bottom - 16;
  r.right -= CChildView::ScrollBarWidth() + 1;
  return r;
}

void CCmsPage::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  if (!m_stack.m_hWnd) return;
  CRect client;
  GetClientRect(&client);
  m_stack.MoveWindow(client);
  int captionHeight = 0;
  if (CWnd* caption = m_stack.GetPaneCaption(0)) {
    CRect rc;
    caption->GetWindowRect(&rc);
    captionHeight = rc.Height();
    caption->MoveWindow(0, 0, client.Width(), captionHeight);
  }
  CRect below(client.left, client.top + captionHeight, client.right, client.bottom);
  if (CChildView* browser = Browser()) {
    browser->MoveWindow(below);
    browser->SetFocus();
  }
  m_progressRect = ProgressRectFor(below);
  if (m_progress.m_hWnd) m_progress.MoveWindow(m_progressRect);
}

void CCmsPage::SetHomeKind(int kind) {
  m_homeKind = kind;
  if (CWnd* caption = m_stack.m_hWnd ? m_stack.GetPaneCaption(0) : nullptr) {
    caption->SetWindowText(CaptionFor(kind));
    caption->Invalidate();
  }
}

int CCmsPage::TryNavigate() {
  CChildView* browser = Browser();
  if (!browser) return 0;
  CCmsSession* session = CmsSession();
  std::string host;
  int port = 0;
  if (session->CmsServer(host, port)) {
    if (host.size() > 127) host.resize(127);
    browser->SetServer(host.c_str(), port);
  }
  browser->CreateCache();
  // Server and cache are set up even when the state is not 2; only the home page waits for it, and
  // the answer is then 0.
  if (session->NevaroState() != 2) return 0;
  const std::string home = m_homeKind ? session->NewsHome() : session->CommunityHome();
  browser->SetHomeUrl(home.c_str());
  browser->GoHome();
  browser->SetFocus();
  // OnSize reads the client area itself, so the zeros do not shrink the layout; the message just
  // fits the children again.
  SendMessage(WM_SIZE, 0, 0);
  return 1;
}

int CCmsPage::OpenUrl(const char* address) {
  CChildView* browser = Browser();
  if (!browser) return 0;
  browser->BrowseUrl(address, 0);
  return 1;
}

// Answers 1 for an unknown index too; 0 means there is no browser or the state is not 2.
LRESULT CCmsPage::OnNavigateButton(int index) {
  CChildView* browser = Browser();
  if (!browser || CmsSession()->NevaroState() != 2) return 0;
  switch (index) {
    case 0: browser->GoBack(); break;
    case 1: browser->GoForward(); break;
    case 2: browser->AbortRequest(); break;
    case 3: browser->Refresh(); break;
    case 4: browser->GoHome(); break;
    default: break;
  }
  return 1;
}

void CCmsPage::OnProgress(WPARAM kind, LPARAM amount) {
  if (!m_progress.m_hWnd) return;
  switch (kind) {
    case 1:
      // A repeated start leaves a running bar and its total alone.
      if (m_progress.IsWindowVisible()) return;
      m_progress.SetWindowPos(static_cast<const CWnd*>(nullptr), m_progressRect.left, m_progressRect.top, 0, 0,
                              SWP_NOSIZE | SWP_NOZORDER);
      m_progress.SetTotal(0);
      m_progress.SetShowProgress(FALSE);
      m_progress.ShowWindow(SW_SHOW);
      m_progress.Start();
      return;
    case 2:
      m_progress.SetTotal(uint32_t(amount));
      m_progress.SetShowProgress(TRUE);
      m_progress.Invalidate();
      return;
    case 3:
      m_progress.AddProgress(uint32_t(amount));
      return;
    // Every kind besides 1, 2 and 3 ends the display and resets the total.
    default:
      m_progress.Stop();
      m_progress.SetTotal(0);
      m_progress.ShowWindow(SW_HIDE);
      return;
  }
}

LRESULT CCmsPage::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_RUBRIC_NAVIGATE:
      return OnNavigateButton(int(wParam));
    case CChildView::WM_CMS_PROGRESS:
      OnProgress(wParam, lParam);
      return 1;
    default:
      return CDialog::WindowProc(msg, wParam, lParam);
  }
}

BOOL CCmsPage::PreTranslateMessage(MSG* msg) {
  // Tab, Enter and Escape belong to the page: they neither move the focus
  // nor close the page.
  if (msg->wParam == 9 || msg->wParam == 13 || msg->wParam == 27) return FALSE;
  return CDialog::PreTranslateMessage(msg);
}

void RegisterCmsPage() {
  neighbours::SetCmsPageFactory([](CWnd* parent) -> ICmsPage* {
    auto* page = new CCmsPage(parent);
    // Set before Create, because OnInitDialog takes the caption text from the kind.
    page->SetHomeKind(0);
    if (!page->Create(parent)) {
      delete page;
      return nullptr;
    }
    return page;
  });
}
