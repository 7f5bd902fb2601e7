// CCmsPage: the content page of the main window: a caption bar with the
// navigation buttons over the browser window, both in one pane of a
// stacked control, and a progress bar along the bottom edge. The home kind
// (0 the community, else the news) picks the caption and the home address.
//
// UI thread.
#pragma once

#include "app/session/Neighbours.h"
#include "app/ui/Dialog.h"
#include "app/uikit/Bars.h"
#include "app/uikit/Panes.h"

class CChildView;

class CCmsPage : public CDialog, public ICmsPage {
  Q_OBJECT

 public:
  static constexpr UINT kTemplate = 212;
  static constexpr int kStackId = 1125;
  static constexpr int kProgressId = 4002;

  explicit CCmsPage(CWnd* parent = nullptr);
  ~CCmsPage() override;

  // Creates the page as a child of parent (template 212).
  BOOL Create(CWnd* parent);
  using CDialog::Create;

  // ICmsPage. The kind is meant to be set before the window is created; set
  // later, it still changes the caption.
  CWnd* GetWnd() override { return this; }
  void SetHomeKind(int kind) override;
  int GetHomeKind() const { return m_homeKind; }
  // Gives the browser the content server and its cache, and opens the home
  // page when the location service is online.
  void Navigate() override { TryNavigate(); }
  // Navigate's outcome: 1 when the home page was requested, else 0.
  int TryNavigate();
  // Opens an address in the browser: 1 when the page has a browser.
  int OpenUrl(const char* address) override;

  CChildView* Browser() const;
  CProgressBar* Progress() { return &m_progress; }
  CStackedWndCtrl* Stack() { return &m_stack; }
  const CRect& ProgressRect() const { return m_progressRect; }
  // The caption text of a home kind.
  static const char* CaptionFor(int kind);

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnSize(UINT type, int cx, int cy) override;

 private:
  LRESULT OnNavigateButton(int index);
  void OnProgress(WPARAM kind, LPARAM amount);
  CRect ProgressRectFor(const CRect& rc) const;

  CStackedWndCtrl m_stack;
  int m_homeKind = 0;
  CProgressBar m_progress;
  CRect m_progressRect;
};

// Registers the content page with the shell (its factory makes a CCmsPage
// of the community kind as a child of the given window). Called once at
// start-up on the UI thread.
void RegisterCmsPage();
