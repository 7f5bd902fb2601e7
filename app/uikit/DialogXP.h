// The skinned dialog base of every dialog of the program, and the dialog
// skin it draws from.
//
// CDialogXPSkin is read once at start-up from Interface\Dialog.ini of the
// skin folder into the program's dialog skin (DialogSkin()): sizes, the title font, colours and the 39
// frame bitmaps ([Icon] keys, each at a fixed index whether or not its file
// loads).
//
// CDialogXP draws its caption, border and caption buttons inside its client
// area from that skin (frameless window with a round-cornered region), hit
// tests its caption like the system's non-client codes (1 client, 2
// caption, 5 caption icon, 8 minimise, 9 maximise, 10-17 edges, 20 close,
// 21 help) and turns presses on it into moving, sizing and system commands.
// The caption icon opens the caption menu (resource 208) whose commands
// every CDialogXP answers: 32829 the home page, 57670 help, 12778 about,
// 9006 exit. The home page and the about box are the program's business:
// it registers an ICaptionMenuHost at start-up.
#pragma once

#include <functional>
#include <string>

#include "app/ui/Dialog.h"
#include "app/ui/ImageList.h"

class CDialogXPSkin {
 public:
  static constexpr int kIconCount = 39;
  // The [Icon] key of frame image index (0 to 38).
  static const char* IconKey(int index);

  CDialogXPSkin();
  ~CDialogXPSkin();
  CDialogXPSkin(const CDialogXPSkin&) = delete;
  CDialogXPSkin& operator=(const CDialogXPSkin&) = delete;

  // Clears the record and reads "<program>\<skin>\<relative path>"; a null
  // path keeps the defaults with an empty path. A missing file or key gives
  // the defaults. FALSE when the file is missing (the record still holds
  // the defaults).
  BOOL Load(const char* relativePath);
  // Deletes the frame images and the title font and restores the defaults.
  void Clear();

  const std::string& GetPath() const { return path_; }
  int GetTitleHeight() const { return titleHeight_; }
  int GetButtonWidth() const { return buttonWidth_; }
  int GetButtonHeight() const { return buttonHeight_; }
  int GetBorderWidth() const { return borderWidth_; }
  int GetTitleFontHeight() const { return titleFontHeight_; }
  const std::string& GetTitleFontName() const { return titleFontName_; }
  COLORREF GetBackground() const { return background_; }
  COLORREF GetTitleTextColor() const { return titleTextColor_; }
  COLORREF GetFocusBorder() const { return focusBorder_; }
  COLORREF GetNormalBorder() const { return normalBorder_; }
  COLORREF GetButtonMask() const { return buttonMask_; }
  ImageList* GetImageList() { return &images_; }
  const ImageList* GetImageList() const { return &images_; }
  // Bold, the title font height and name; made on the first request.
  CFont* GetTitleFont();

 private:
  std::string path_;
  int titleHeight_ = 26;
  int buttonWidth_ = 26;
  int buttonHeight_ = 26;
  int borderWidth_ = 26;
  int titleFontHeight_ = 26;
  std::string titleFontName_;
  COLORREF background_ = 0xFFFFFF;
  COLORREF titleTextColor_ = 0xFFFFFF;
  COLORREF focusBorder_ = 0xFFFFFF;
  COLORREF normalBorder_ = 0xFFFFFF;
  COLORREF buttonMask_ = 0xFFFFFF;
  ImageList images_;
  CFont titleFont_;
};

// The program's dialog skin. The composition root loads one at start-up
// and registers it for as long as it lives (null: none); dialogs made
// without a skin of their own draw from it, or from an empty skin while none
// is registered. UI thread only.
void SetDialogSkin(CDialogXPSkin* skin);
CDialogXPSkin& DialogSkin();

// What the caption menu's home-page and about commands ask of the program,
// which registers its answer at start-up for as long as it lives (UI
// thread). Without one, the home page is the public web site
// "http://127.0.0.1/" and there is no about box.
class ICaptionMenuHost {
 public:
  virtual ~ICaptionMenuHost() = default;
  // Opens the service's home page through the location client; answers
  // false when the location client is not online, and then the public web
  // site opens in the browser instead.
  virtual bool OpenHomePage() = 0;
  // The service's public web site (http or https).
  virtual std::string PublicWebSite() = 0;
  // Shows the about box modally, owned by the dialog.
  virtual void ShowAbout(CWnd* owner) = 0;
};
void SetCaptionMenuHost(ICaptionMenuHost* host);

class CDialogXP : public CDialog {
  Q_OBJECT

 public:
  // Caption styles.
  static constexpr int kCaptionNormal = 0;
  static constexpr int kCaptionNoEdges = 1;  // no edge sizing (chat windows)
  static constexpr int kCaptionSmall = 2;    // small caption images, no edge sizing
  // Commands of the caption menu.
  static constexpr UINT kCmdHomePage = 32829;
  static constexpr UINT kCmdHelp = 57670;
  static constexpr UINT kCmdAbout = 12778;
  static constexpr UINT kCmdExit = 9006;
  static constexpr UINT kCaptionMenu = 208;

  CDialogXP(CDialogXPSkin* skin, UINT templateId, CWnd* parent = nullptr);
  // With the program's skin, DialogSkin().
  explicit CDialogXP(UINT templateId, CWnd* parent = nullptr);
  ~CDialogXP() override;

  void SetFrameStyle(BOOL close, BOOL maximise, BOOL minimise, BOOL help, BOOL iconMenu);
  void SetSizingFrame(BOOL flag) { sizingFrame_ = flag; }
  // Options a derived dialog usually sets in its constructor.
  void SetResizable(BOOL flag) { resizable_ = flag; }
  void SetCaptionStyle(int style) { captionStyle_ = style; }
  void SetMovable(BOOL flag) { movable_ = flag; }
  void SetShowIcon(BOOL flag) { showIcon_ = flag; }
  // An own client background instead of the skin's.
  void SetBackgroundOverride(BOOL flag, COLORREF colour);
  // The window text and the drawn title; repaints the whole window.
  void SetTitle(const std::string& text);
  // The caption icon becomes a copy of the list (its entry 0 is drawn).
  void SetCaptionIcon(const ImageList& list);
  // The client area inside the border and the caption, 3 pixels in.
  void GetInnerRect(RECT* rc) const;
  void GetTitleBarRect(RECT* rc) const;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  // F1 asks the dialog for help (WM_HELP); a dialog that does not answer
  // WM_HELP itself opens the program's help page.
  BOOL PreTranslateMessage(MSG* msg) override;

  // The caption's hit code at a client point.
  int HitTestCaption(int x, int y) const;
  // Paints the frame and the caption (what OnPaint shows).
  void PaintSkin(CDC& dc);

  // State (for derived dialogs and tests).
  int GetButtonState(int hit) const;  // 0 normal, 1 hover, 2 pressed
  int GetPressedButton() const { return pressed_; }
  BOOL IsActive() const { return active_; }
  CRect GetCaptionIconRect() const { return iconRect_; }
  CDialogXPSkin* GetSkin() const { return skin_; }

  // The title (set before the window exists it is applied by OnInitDialog).
  std::string m_strTitle;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  // A template's items go under the skin's caption: the caption and the
  // frame are drawn inside the client area, so the template's margins are
  // kept below the caption and above the bottom frame (the window grows).
  void LayOutTemplate(DWORD style, QRect& window, std::vector<CRect>& items) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC* dc) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnLButtonUp(UINT flags, CPoint point) override;
  void OnLButtonDblClk(UINT flags, CPoint point) override;
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnActivate(UINT state, CWnd* other, BOOL minimized) override;
  void OnGetMinMaxInfo(MINMAXINFO* info) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  void OnHomePage();
  void OnHelp();
  void OnAbout();
  void OnExit();

  void DrawFrame(CDC& dc);
  COLORREF ClientBackground() const;
  void DrawCaption(CDC& dc);
  void DrawCaptionButtons(CDC& dc, const CRect& titleBar);
  void ForwardNcMessage(int hit, UINT message, int x, int y);
  void EndNcDrag();
  void OnCaptureChanged(CWnd* newCapture) override;
  void UpdateCursor(int hit);
  void OpenCaptionMenu();
  void RepaintTitleBar();
  bool IsSmall() const { return captionStyle_ == kCaptionSmall; }
  bool CloseOnly() const { return closeButton_ && !maxButton_ && !minButton_ && !helpButton_; }
  // The painted rectangle of a caption button (empty when not shown).
  CRect ButtonRect(int hit, const CRect& titleBar) const;
  int& StateOf(int hit);

  CDialogXPSkin* skin_ = nullptr;
  BOOL closeButton_ = TRUE;
  BOOL maxButton_ = TRUE;
  BOOL minButton_ = TRUE;
  BOOL helpButton_ = FALSE;
  BOOL iconMenu_ = FALSE;
  BOOL resizable_ = FALSE;
  int closeState_ = 0;
  int maxState_ = 0;
  int minState_ = 0;
  int helpState_ = 0;
  BOOL mouseDown_ = FALSE;
  int pressed_ = -1;
  BOOL backgroundOverride_ = FALSE;
  COLORREF backgroundColor_ = 0xFFFFFF;
  BOOL active_ = FALSE;
  ImageList captionIcon_;
  BOOL showIcon_ = TRUE;
  int captionStyle_ = kCaptionNormal;
  BOOL movable_ = TRUE;
  BOOL sizingFrame_ = FALSE;
  CRect iconRect_;
  int ncDrag_ = 0;  // hit code of a move or size in progress
};
