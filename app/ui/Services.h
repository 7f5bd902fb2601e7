// Services of the desktop that the windows use, each with a seam so that a
// test answers it headless (nothing here blocks or reaches the desktop while
// a test handler is installed):
// - message boxes (plain text, caption and icon as given);
// - file and folder choosers;
// - web pages (http and https only, through platform/Path.h OpenWebPage);
// - the help page (the program's own HTML help beside the program);
// - sounds;
// - the tray icon;
// - the global hot key (X11; other platforms report failure);
// - idle time and the desktop work area.
// Popup menus are in Menu.h, modal dialogs in Dialog.h. All of it runs on
// the UI thread. Texts are GBK.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/WinTypes.h"

class CWnd;
class QIcon;

// ----- message boxes -----
struct MessageBoxRequest {
  HWND owner;
  std::string text;     // GBK
  std::string caption;  // GBK
  UINT type;            // MB_* button set | MB_ICON* icon
};
// The answer of a handler is the box's result (IDOK, IDYES, ...).
using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;
// Installs a handler (tests); an empty one restores the real boxes.
void SetMessageBoxHandler(MessageBoxHandler handler);
// Shows a modal box with the text as plain text; returns the button pressed.
// An empty caption shows the program's title (SetAppTitle).
int ShowMessageBox(CWnd* owner, const std::string& text, const std::string& caption, UINT type);
// What draws the boxes on screen: the kit installs its skinned box when it
// is linked in (the toolkit's plain box stands in without it). The caption
// is already filled in.
using MessageBoxPresenter =
    int (*)(CWnd* owner, const std::string& text, const std::string& caption, UINT type);
void SetMessageBoxPresenter(MessageBoxPresenter presenter);
// The buttons of a box type (MB_OK, MB_YESNO, ...), left to right, with
// their GBK labels; and the answer of a box closed without a button
// (Cancel where there is one, else No, else the only button).
struct MessageBoxChoice {
  int id;
  const char* text;
};
std::vector<MessageBoxChoice> MessageBoxChoices(UINT type);
int MessageBoxCloseAnswer(UINT type);
int AfxMessageBox(const std::string& text, UINT type = MB_OK);
// The program's title for boxes without a caption ("Zavi").
void SetAppTitle(const std::string& gbkTitle);
const std::string& AppTitle();

// ----- file and folder choosers -----
constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_EXPLORER = 0x00080000;

struct FileDialogRequest {
  HWND owner = nullptr;
  bool save = false;          // a save dialog, else an open dialog
  std::string title;          // GBK; empty: the system's
  // The filter as the program writes it: "desc|pattern|desc|pattern||",
  // patterns separated by ';' ("图片类型 (*.bmp;*.jpg)|*.bmp;*.jpg||").
  std::string filter;
  std::string defaultExt;     // without the dot
  std::string initialDir;     // GBK path
  std::string initialFile;    // GBK file name
  DWORD flags = 0;            // OFN_*
};
// Handlers answer with the chosen paths (GBK); an empty list is "cancelled".
using FileDialogHandler = std::function<std::vector<std::string>(const FileDialogRequest&)>;
void SetFileDialogHandler(FileDialogHandler handler);
// Returns TRUE with the chosen paths (one, or several with
// OFN_ALLOWMULTISELECT), FALSE when cancelled.
BOOL ShowFileDialog(const FileDialogRequest& request, std::vector<std::string>& paths);

struct FolderDialogRequest {
  HWND owner = nullptr;
  std::string title;       // GBK
  std::string initialDir;  // GBK
};
using FolderDialogHandler = std::function<std::string(const FolderDialogRequest&)>;
void SetFolderDialogHandler(FolderDialogHandler handler);
// TRUE with the chosen folder (GBK), FALSE when cancelled.
BOOL BrowseForFolder(const FolderDialogRequest& request, std::string& folder);

// Converts the program's filter form to Qt's ("desc (pat1 pat2);;...").
std::string QtFilterFromWindows(const std::string& filter);

// ----- web pages and help -----
// Opens an http:// or https:// address in the desktop's browser (through
// platform/Path.h OpenWebPage, whose opener tests replace). Any other
// scheme is refused. Returns TRUE when the browser was started.
BOOL OpenWebPageInBrowser(const std::string& gbkUrl);

constexpr UINT HH_DISPLAY_TOPIC = 0x0000;
// Opens the program's help. The program names its help file "zavi.chm";
// the help here is HTML: the page with the same name and ".html" (else
// help/index.html) in the same folder is opened. Returns TRUE when a page
// was opened.
using HelpOpener = std::function<bool(const std::string& nativeHtmlPath)>;
void SetHelpOpener(HelpOpener opener);
BOOL HtmlHelp(CWnd* owner, const std::string& gbkHelpFile, UINT command = HH_DISPLAY_TOPIC,
              uintptr_t data = 0);
// The HTML page HtmlHelp opens for a help file (native path, empty if none).
std::string HelpPageFor(const std::string& gbkHelpFile);

// ----- sound -----
constexpr DWORD SND_SYNC = 0x0000;
constexpr DWORD SND_ASYNC = 0x0001;
constexpr DWORD SND_NODEFAULT = 0x0002;
constexpr DWORD SND_LOOP = 0x0008;
constexpr DWORD SND_NOSTOP = 0x0010;
constexpr DWORD SND_PURGE = 0x0040;
constexpr DWORD SND_FILENAME = 0x00020000;
// Sound players get the native path of a WAV file (empty: stop).
using SoundPlayer = std::function<bool(const std::string& nativePath, DWORD flags)>;
void SetSoundPlayer(SoundPlayer player);
// Plays a WAV file (never blocks the UI; SND_SYNC is played asynchronously
// too). A null or empty path stops the sound. FALSE when the file is missing.
BOOL PlaySound(const char* gbkPath, void* module, DWORD flags);

// ----- tray icon -----
constexpr DWORD NIM_ADD = 0x00000000;
constexpr DWORD NIM_MODIFY = 0x00000001;
constexpr DWORD NIM_DELETE = 0x00000002;
constexpr UINT NIF_MESSAGE = 0x00000001;
constexpr UINT NIF_ICON = 0x00000002;
constexpr UINT NIF_TIP = 0x00000004;
constexpr UINT NIF_INFO = 0x00000010;

// An icon: shared, so several holders may keep one.
using HICON = std::shared_ptr<const QIcon>;
// Loads an icon file (.ico, .png, .bmp); null when it does not load. The
// path is GBK.
HICON LoadIconFile(const std::string& gbkPath);
// The program's own icons by resource id ("res/icon_<id>.ico" beside the
// program); null when missing.
HICON LoadIconResource(int id);

struct NOTIFYICONDATA {
  HWND hWnd = nullptr;
  UINT uID = 0;
  UINT uFlags = 0;
  UINT uCallbackMessage = 0;
  HICON hIcon;
  std::string szTip;        // GBK
  std::string szInfo;       // GBK balloon text
  std::string szInfoTitle;  // GBK
};
// Adds, changes or removes the program's tray icon. Clicks on it reach the
// window as uCallbackMessage with wParam = uID and lParam = the mouse
// message (WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONUP).
BOOL Shell_NotifyIcon(DWORD message, const NOTIFYICONDATA* data);
// Whether the desktop shows a tray. The window system is asked once; after
// that the answer follows the toolkit's notice that the tray came or went
// (an icon the program added while there was none then shows), so asking
// costs nothing, however often. UI thread.
bool SystemTrayAvailable();
// The icon as the program last set it (tests), or null.
const NOTIFYICONDATA* FindTrayIcon(HWND hwnd, UINT id);
// What a click on the icon sends (tests, and the tray back end).
void SimulateTrayMouse(HWND hwnd, UINT id, UINT mouseMessage);

// ----- global hot key -----
// Registers a key combination for the whole desktop; WM_HOTKEY (wParam =
// id) is posted to the window when it is pressed. Works on X11; elsewhere
// (Wayland, offscreen) it fails with FALSE.
using HotKeyBackend = std::function<bool(HWND hwnd, int id, UINT modifiers, UINT vk, bool add)>;
void SetHotKeyBackend(HotKeyBackend backend);  // tests; empty restores X11
BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT vk);
BOOL UnregisterHotKey(HWND hwnd, int id);
// Delivers a hot key as the desktop would (tests).
void SimulateHotKey(int id);

// ----- idle time and work area -----
// Milliseconds since the user last used keyboard or mouse: the desktop's
// idle time on X11 (screen-saver extension), else since the program last
// saw input. A source can be installed (tests).
using IdleSource = std::function<DWORD()>;
void SetIdleSource(IdleSource source);
DWORD GetIdleTimeMs();

constexpr UINT SPI_GETWORKAREA = 0x0030;
// The desktop's work area (the primary screen less panels), screen
// coordinates; an override can be installed (tests).
void SetWorkAreaOverride(const RECT* rc);
CRect GetWorkArea();
BOOL SystemParametersInfo(UINT action, UINT param, void* out, UINT winIni);

// Whether a shown top-level window takes the display server's exposures
// (the default). A window whose owner repaints it whole at every change
// (a slide-in notice while it slides) turns them off, so each change costs
// no answer from the display server, and on again once it stands still
// (then it is repainted once). Only on X11, and only for a window the
// display has shown; elsewhere nothing changes. Returns whether the
// window now takes them. Off, a window inside another (EmbedInnerWindow)
// also takes no word of its own moves (configure and property notices):
// moved a step at a time, it would otherwise wake its program twice a step.
bool SetWindowExposures(CWnd* window, bool take);

// Makes the native window of a top-level `inner` a child of `stage`'s
// native window, at `inner`'s position inside it (both made now when they
// are not yet), before `inner` is first shown: the window manager never
// sees it, and a window list (or a road) sees only the stage, which names
// what it shows. `inner` keeps a picture of its own, as large as itself;
// the stage takes no exposures, so the toolkit never paints it and it
// keeps no picture at all (it shows `inner` and nothing else: its owner
// shapes it). Only on X11; elsewhere the windows only nest in the toolkit.
// `inner`'s native window must go before the stage's.
void EmbedInnerWindow(CWnd* inner, CWnd* stage);

// Registered message numbers (0xC000 and up), one per name.
UINT RegisterWindowMessage(const char* name);
