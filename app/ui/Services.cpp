/*
 * Answers Windows-style calls for message boxes, choosers, help, sound, tray icons, hot keys, idle
 * time and the work area with Qt and, where it is built in, X11. Several services first consult a
 * replaceable function kept in a global, and otherwise use the toolkit. Text and paths come in GBK
 * and are converted where they meet Qt or the file system. Tray icons and hot keys are recorded in
 * maps, and their events return as messages posted to the window that registered them. The X11
 * window helpers at the end keep their state as properties on the windows.
 */
#include "app/ui/Services.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QWindow>
#include <map>
#include <mutex>

#include "app/ui/SoundModule.h"
#include "app/ui/UiRuntime.h"
#include "app/ui/UiText.h"
#include "app/ui/Wnd.h"
#include "core/Text.h"
#include "platform/Clock.h"
#include "platform/Path.h"

#ifdef MURMORA_HAVE_X11
#include <X11/Xlib.h>
#include <xcb/xcb.h>
#ifdef MURMORA_HAVE_XSS
#include <X11/extensions/scrnsaver.h>
#endif
#include <QtGui/qguiapplication_platform.h>
#endif

namespace {


MessageBoxHandler g_boxHandler;
FileDialogHandler g_fileHandler;
FolderDialogHandler g_folderHandler;
HelpOpener g_helpOpener;
SoundPlayer g_soundPlayer;
HotKeyBackend g_hotKeyBackend;
IdleSource g_idleSource;
// Kept apart from the rectangle, so that any rectangle, an empty one too, can serve as the
// override.
bool g_haveWorkArea = false;
CRect g_workArea;
std::string g_appTitle = "Zavi";

// A handle that names no window falls back to the active one; with neither, the dialog gets no
// parent.
QWidget* OwnerWidget(HWND owner) {
  CWnd* w = CWnd::FromHandle(owner);
  if (!w) w = GetActiveWindow();
  return w ? w->window() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- message boxes

void SetMessageBoxHandler(MessageBoxHandler handler) { g_boxHandler = std::move(handler); }

namespace {
// Set from a static initialiser of the kit: constant-initialised here, so
// the order of the two libraries' initialisers does not matter.
MessageBoxPresenter g_boxPresenter = nullptr;
}  // namespace

void SetMessageBoxPresenter(MessageBoxPresenter presenter) { g_boxPresenter = presenter; }

void SetAppTitle(const std::string& gbkTitle) { g_appTitle = gbkTitle; }

const std::string& AppTitle() { return g_appTitle; }

// A handler answers first, then the presenter, and the Qt box is the last resort. An empty caption
// becomes the application title.
int ShowMessageBox(CWnd* owner, const std::string& text, const std::string& caption, UINT type) {
  MessageBoxRequest req{owner ? owner->m_hWnd : nullptr, text, caption.empty() ? g_appTitle : caption,
                        type};
  if (g_boxHandler) return g_boxHandler(req);
  if (g_boxPresenter) return g_boxPresenter(CWnd::FromHandle(req.owner), text, req.caption, type);

  // Without the kit: the toolkit's plain box, with the same buttons.
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // The type packs buttons, icon and default button into one number, so each part is masked out
  // before it is compared.
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR: icon = QMessageBox::Critical; break;
    case MB_ICONQUESTION: icon = QMessageBox::Question; break;
    case MB_ICONWARNING: icon = QMessageBox::Warning; break;
    case MB_ICONINFORMATION: icon = QMessageBox::Information; break;
    default: break;
  }
  // On the heap and watched: the owner may be deleted while the box runs,
  // and its children with it.
  QPointer<QMessageBox> box = new QMessageBox(icon, AnsiToQString(req.caption), AnsiToQString(text),
                                              QMessageBox::NoButton, OwnerWidget(req.owner));
  // Otherwise Qt would guess the format, and a message containing tags could be shown as rich
  // text.
  box->setTextFormat(Qt::PlainText);
  if (type & MB_TOPMOST) box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  const std::vector<MessageBoxChoice> choices = MessageBoxChoices(type);
  std::map<QAbstractButton*, int> ids;
  for (size_t i = 0; i < choices.size(); ++i) {
    // The buttons all have the same role, so the answer is found through the ids map and not
    // through the role or exec's result.
    QPushButton* b = box->addButton(AnsiToQString(choices[i].text), QMessageBox::AcceptRole);
    ids[b] = choices[i].id;
    // MB_DEFBUTTON2 makes index 1 the default, and any other type index 0.
    if (i == ((type & MB_DEFBUTTON2) ? 1u : 0u)) box->setDefaultButton(b);
  }
  box->exec();
  // The box went with its owner, and its buttons too, so the question counts as closed unanswered.
  if (!box) return MessageBoxCloseAnswer(type);
  const auto it = ids.find(box->clickedButton());
  delete box.data();
  return it != ids.end() ? it->second : MessageBoxCloseAnswer(type);
}

// The order matters: ShowMessageBox adds the buttons in it and picks the default by index.
std::vector<MessageBoxChoice> MessageBoxChoices(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, "确定"}, {IDCANCEL, "取消"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, "中止"}, {IDRETRY, "重试"}, {IDIGNORE, "忽略"}};
    case MB_YESNOCANCEL: return {{IDYES, "是"}, {IDNO, "否"}, {IDCANCEL, "取消"}};
    case MB_YESNO: return {{IDYES, "是"}, {IDNO, "否"}};
    case MB_RETRYCANCEL: return {{IDRETRY, "重试"}, {IDCANCEL, "取消"}};
    default: return {{IDOK, "确定"}};
  }
}

// Closing the box means Cancel where there is one, else the single button, else No: MB_OKCANCEL
// gives IDCANCEL, a lone OK gives IDOK and MB_YESNO gives IDNO.
int MessageBoxCloseAnswer(UINT type) {
  const std::vector<MessageBoxChoice> choices = MessageBoxChoices(type);
  for (const MessageBoxChoice& c : choices) {
    if (c.id == IDCANCEL) return IDCANCEL;
  }
  return choices.size() == 1 ? choices[0].id : IDNO;
}

int AfxMessageBox(const std::string& text, UINT type) {
  return ShowMessageBox(nullptr, text, std::string(), type);
}

// ---------------------------------------------------------------- choosers

void SetFileDialogHandler(FileDialogHandler handler) { g_fileHandler = std::move(handler); }
void SetFolderDialogHandler(FolderDialogHandler handler) { g_folderHandler = std::move(handler); }

// Turns pairs of description and patterns, split by bars, into Qt's form. "Images
// (*.bmp)|*.bmp;*.jpg||" becomes "Images (*.bmp *.jpg)", and further pairs follow after ";;".
std::string QtFilterFromWindows(const std::string& filter) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : filter) {
    if (c == '|') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  std::string out;
  // Steps by whole pairs, so a last part without a partner is dropped.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty() && parts[i + 1].empty()) break;
    std::string patterns = parts[i + 1];
    std::string spaced;
    for (char c : patterns) {
      // Semicolons become spaces and runs of spaces shrink to one: "*.a; *.b" gives "*.a *.b".
      if (c == ';') {
        if (!spaced.empty() && spaced.back() != ' ') spaced += ' ';
      } else if (c == ' ' && (spaced.empty() || spaced.back() == ' ')) {
        continue;
      } else {
        spaced += c;
      }
    }
    while (!spaced.empty() && spaced.back() == ' ') spaced.pop_back();
    // Qt reads the patterns from the last parentheses of the description.
    std::string desc = parts[i];
    const size_t open = desc.rfind('(');
    if (open != std::string::npos) {
      while (!desc.empty() && desc.back() == ' ') desc.pop_back();
      // The description's own pattern list is cut off, since the real patterns are added in
      // parentheses below.
      desc = desc.substr(0, open);
      while (!desc.empty() && desc.back() == ' ') desc.pop_back();
    }
    if (!out.empty()) out += ";;";
    out += (desc.empty() ? "(" : desc + " (") + spaced + ")";
  }
  return out;
}

// TRUE means at least one path. The list is emptied first, so a cancelled dialog leaves nothing
// from an earlier call.
BOOL ShowFileDialog(const FileDialogRequest& request, std::vector<std::string>& paths) {
  paths.clear();
  if (g_fileHandler) {
    paths = g_fileHandler(request);
    // A handler may return several paths; a request for a single file keeps the first.
    if (!(request.flags & OFN_ALLOWMULTISELECT) && paths.size() > 1) paths.resize(1);
    return paths.empty() ? FALSE : TRUE;
  }
  QWidget* owner = OwnerWidget(request.owner);
  const QString title = AnsiToQString(request.title);
  const QString filter = AnsiToQString(QtFilterFromWindows(request.filter));
  QString start = QPathFromAnsi(request.initialDir);
  if (!request.initialFile.empty()) {
    start = start.isEmpty() ? AnsiToQString(request.initialFile)
                            : start + QLatin1Char('/') + AnsiToQString(request.initialFile);
  }
  QStringList chosen;
  if (request.save) {
    QFileDialog::Options opts;
    // Qt asks before overwriting by default, so the question is switched off unless the caller
    // wants it.
    if (!(request.flags & OFN_OVERWRITEPROMPT)) opts |= QFileDialog::DontConfirmOverwrite;
    QString f = QFileDialog::getSaveFileName(owner, title, start, filter, nullptr, opts);
    // The default extension is added only to a name without one: "notes" with "txt" becomes
    // "notes.txt", while "notes.md" stays.
    if (!f.isEmpty() && !request.defaultExt.empty() && QFileInfo(f).suffix().isEmpty()) {
      f += QLatin1Char('.') + AnsiToQString(request.defaultExt);
    }
    if (!f.isEmpty()) chosen << f;
  } else if (request.flags & OFN_ALLOWMULTISELECT) {
    chosen = QFileDialog::getOpenFileNames(owner, title, start, filter);
  } else {
    const QString f = QFileDialog::getOpenFileName(owner, title, start, filter);
    if (!f.isEmpty()) chosen << f;
  }
  for (const QString& f : chosen) {
    const QByteArray u = f.toUtf8();
    paths.push_back(AnsiPathFromNative(std::string_view(u.constData(), size_t(u.size()))));
  }
  return paths.empty() ? FALSE : TRUE;
}

BOOL BrowseForFolder(const FolderDialogRequest& request, std::string& folder) {
  folder.clear();
  if (g_folderHandler) {
    folder = g_folderHandler(request);
    return folder.empty() ? FALSE : TRUE;
  }
  const QString f = QFileDialog::getExistingDirectory(OwnerWidget(request.owner),
                                                      AnsiToQString(request.title),
                                                      QPathFromAnsi(request.initialDir));
  // Cancelling gives an empty name, and folder has already been cleared.
  if (f.isEmpty()) return FALSE;
  const QByteArray u = f.toUtf8();
  folder = AnsiPathFromNative(std::string_view(u.constData(), size_t(u.size())));
  return TRUE;
}

// ---------------------------------------------------------------- web and help

BOOL OpenWebPageInBrowser(const std::string& gbkUrl) {
  // Plain ASCII is the same in GBK and UTF-8, so only an address with other bytes is converted.
  bool ascii = true;
  for (unsigned char c : gbkUrl) {
    if (c >= 0x80) { ascii = false; break; }
  }
  return OpenWebPage(ascii ? gbkUrl : AnsiToUtf8(gbkUrl)) ? TRUE : FALSE;
}

void SetHelpOpener(HelpOpener opener) { g_helpOpener = std::move(opener); }

// Looks for a page of the same name beside the help file, then for a general index:
// "/app/zavi.chm" tries "/app/zavi.html" and then "/app/help/index.html". Empty when neither
// exists.
std::string HelpPageFor(const std::string& gbkHelpFile) {
  const std::string native = NativePathFromAnsi(gbkHelpFile);
  if (native.empty()) return std::string();
  std::string base = native;
  const size_t slash = base.rfind('/');
  const size_t dot = base.rfind('.');
  // A dot counts only after the last slash, so "/a.b/readme" is not cut at the folder's dot.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
  const std::string page = base + ".html";
  if (FileExists(page)) return page;
  const std::string folder = slash == std::string::npos ? std::string(".") : native.substr(0, slash);
  const std::string index = folder + "/help/index.html";
  if (FileExists(index)) return index;
  return std::string();
}

// The window, command and data arguments have no effect: a request for a certain topic opens the
// same page.
BOOL HtmlHelp(CWnd*, const std::string& gbkHelpFile, UINT, uintptr_t) {
  const std::string page = HelpPageFor(gbkHelpFile);
  if (page.empty()) return FALSE;
  if (g_helpOpener) return g_helpOpener(page) ? TRUE : FALSE;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromUtf8(page.c_str()))) ? TRUE : FALSE;
}

// ---------------------------------------------------------------- sound

void SetSoundPlayer(SoundPlayer player) { g_soundPlayer = std::move(player); }

// A null or empty path, or SND_PURGE, means stop; a replacement player is told so by an empty
// path.
BOOL PlaySound(const char* gbkPath, void*, DWORD flags) {
  const std::string native = gbkPath ? NativePathFromAnsi(gbkPath) : std::string();
  if (native.empty() || (flags & SND_PURGE)) {
    if (g_soundPlayer) return g_soundPlayer(std::string(), flags) ? TRUE : FALSE;
    // Nothing plays before the module is open: stopping opens nothing.
    if (const ZaviAudioModule* module = SoundModule(false)) module->stop();
    return TRUE;
  }
  // Checked before the replacement player is asked, so a missing file fails the same way with
  // either.
  if (!FileExists(native)) return FALSE;
  if (g_soundPlayer) return g_soundPlayer(native, flags) ? TRUE : FALSE;
  // Without a device the sound system is not loaded for a sound nobody
  // can hear.
  if (!SoundModule(false) && !SoundDevicePresent()) return FALSE;
  const ZaviAudioModule* module = SoundModule();
  if (!module) return FALSE;
  // TRUE tells that the sound was handed over; what play does with it is not checked.
  module->play(native.c_str(), (flags & SND_LOOP) != 0);
  return TRUE;
}

// ---------------------------------------------------------------- icons and tray

namespace {

// Whether a file begins as an icon, a PNG or a BMP picture does (header
// and count), read with one small read.
bool StartsAsIconPicture(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  // Eight bytes hold the whole PNG signature and also reach the picture count of an icon file, in
  // bytes 4 and 5.
  const QByteArray h = f.read(8);
  if (h.size() < 8) return false;
  const auto b = [&](int i) { return uint8_t(h[i]); };
  // An icon or cursor header is two zero bytes, the type 1 or 2 and a count, low byte first: 00 00
  // 01 00 02 00 is an icon with two pictures. A count of zero is refused.
  if (b(0) == 0 && b(1) == 0 && (b(2) == 1 || b(2) == 2) && b(3) == 0) return b(4) != 0 || b(5) != 0;
  if (h == QByteArray("\x89PNG\r\n\x1a\n", 8)) return true;
  return b(0) == 'B' && b(1) == 'M';
}

}  // namespace

HICON LoadIconFile(const std::string& gbkPath) {
  const QString p = QPathFromAnsi(gbkPath);
  if (p.isEmpty() || !QFileInfo::exists(p)) return nullptr;
  auto icon = std::make_shared<QIcon>(p);
  // The program's icons load at start-up by the dozen and most are never
  // drawn (the tray's states): the file's header is checked here and its
  // pictures are decoded when the icon is first drawn. Anything else is
  // decoded now to tell whether it is an icon at all.
  if (StartsAsIconPicture(p)) return icon;
  if (icon->isNull() || icon->availableSizes().isEmpty()) return nullptr;
  return icon;
}

HICON LoadIconResource(int id) {
  const std::string path = ProgramFolder() + "/res/icon_" + std::to_string(id) + ".ico";
  // The path is built in native form, while LoadIconFile expects GBK, hence the conversion back.
  return LoadIconFile(AnsiPathFromNative(path));
}

namespace {

// The data is kept even while no tray exists, so that TrayChanged can show the icon later.
struct TrayEntry {
  NOTIFYICONDATA data;
  // Null until the entry is shown. The application is its parent, but NIM_DELETE deletes it
  // sooner.
  QSystemTrayIcon* icon = nullptr;
};

// Keyed by window and id together, so two windows may use the same id.
std::map<std::pair<HWND, UINT>, TrayEntry>& Tray() {
  static std::map<std::pair<HWND, UINT>, TrayEntry> tray;
  return tray;
}

void ApplyTray(TrayEntry& e) {
  if (!e.icon) return;
  // An entry without a picture leaves the icon as it was.
  if (e.data.hIcon) e.icon->setIcon(*e.data.hIcon);
  e.icon->setToolTip(AnsiToQString(e.data.szTip));
  // The balloon appears on each call that finds its text set, which is why NIM_MODIFY clears the
  // text when it brings none.
  if (!e.data.szInfo.empty()) {
    e.icon->showMessage(AnsiToQString(e.data.szInfoTitle), AnsiToQString(e.data.szInfo));
  }
}

// The entry's icon on the desktop's tray, with its clicks.
void ShowTrayEntry(TrayEntry& e) {
  // An entry already shown is left alone, so TrayChanged can go over all of them each time.
  if (e.icon || !qApp) return;
  e.icon = new QSystemTrayIcon(qApp);
  // The clicks carry copies of the handle and id, not the entry: NIM_ADD moves the entry into the
  // map after this call, and a reference to it would dangle.
  const HWND hwnd = e.data.hWnd;
  const UINT id = e.data.uID;
  QObject::connect(e.icon, &QSystemTrayIcon::activated, e.icon,
                   [hwnd, id](QSystemTrayIcon::ActivationReason reason) {
                     switch (reason) {
                       // Qt reports a finished click, so press and release are sent as a pair for
                       // programs that wait for either.
                       case QSystemTrayIcon::Trigger:
                         SimulateTrayMouse(hwnd, id, WM_LBUTTONDOWN);
                         SimulateTrayMouse(hwnd, id, WM_LBUTTONUP);
                         break;
                       case QSystemTrayIcon::DoubleClick:
                         SimulateTrayMouse(hwnd, id, WM_LBUTTONDBLCLK);
                         break;
                       case QSystemTrayIcon::Context:
                         SimulateTrayMouse(hwnd, id, WM_RBUTTONDOWN);
                         SimulateTrayMouse(hwnd, id, WM_RBUTTONUP);
                         break;
                       default: break;
                     }
                   });
  ApplyTray(e);
  e.icon->show();
}

// The tray's presence as last learnt: -1 not asked yet.
int g_trayAvailable = -1;

void TrayChanged();

// Hears the toolkit's notice that the tray came or went.
class TrayWatcher : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  // A new application asks again.
  ~TrayWatcher() override { g_trayAvailable = -1; }

 public slots:
  void Changed() { TrayChanged(); }
};

// Asks the window system again (one round trip to the display), and shows
// the icons added while no tray was there.
void TrayChanged() {
  g_trayAvailable = QSystemTrayIcon::isSystemTrayAvailable() ? 1 : 0;
  if (g_trayAvailable)
    for (auto& [key, e] : Tray()) ShowTrayEntry(e);
}

}  // namespace

bool SystemTrayAvailable() {
  // The answer is kept after the first question, so the watcher below is made once for an
  // application.
  if (g_trayAvailable >= 0) return g_trayAvailable != 0;
  // Nothing is remembered without an application, so a later call still asks.
  if (!qApp) return false;
  g_trayAvailable = QSystemTrayIcon::isSystemTrayAvailable() ? 1 : 0;
  // On X11 the toolkit watches the tray's selection once it has been asked,
  // and tells when a tray comes or goes; elsewhere the answer does not
  // change while the program runs.
  // The platform's native interface is a QObject (its one base) whose
  // header is not public.
  QObject* native = reinterpret_cast<QObject*>(QGuiApplication::platformNativeInterface());
  // The signal is looked up by its signature because the class is not known at compile time;
  // platforms without it get no watcher.
  if (native && native->metaObject()->indexOfSignal("systemTrayWindowChanged(QScreen*)") >= 0) {
    auto* watcher = new TrayWatcher(qApp);
    QObject::connect(native, SIGNAL(systemTrayWindowChanged(QScreen*)), watcher, SLOT(Changed()));
  }
  return g_trayAvailable != 0;
}

void SimulateTrayMouse(HWND hwnd, UINT id, UINT mouseMessage) {
  const auto it = Tray().find({hwnd, id});
  // A click can come for an entry without a callback message, which wants no word of it.
  if (it == Tray().end() || !it->second.data.uCallbackMessage) return;
  ::PostMessage(hwnd, it->second.data.uCallbackMessage, id, LPARAM(mouseMessage));
}

// Adds, changes or removes one icon. The result tells whether the record was changed, not whether
// a tray shows it: adding succeeds with no tray present.
BOOL Shell_NotifyIcon(DWORD message, const NOTIFYICONDATA* data) {
  if (!data) return FALSE;
  const auto key = std::make_pair(data->hWnd, data->uID);
  auto& tray = Tray();
  switch (message) {
    case NIM_ADD: {
      if (tray.count(key)) return FALSE;
      TrayEntry e;
      // Adding takes the whole structure whatever uFlags says; NIM_MODIFY copies only the fields
      // its flags name.
      e.data = *data;
      if (SystemTrayAvailable()) ShowTrayEntry(e);
      tray.emplace(key, std::move(e));
      return TRUE;
    }
    case NIM_MODIFY: {
      const auto it = tray.find(key);
      if (it == tray.end()) return FALSE;
      NOTIFYICONDATA& d = it->second.data;
      if (data->uFlags & NIF_MESSAGE) d.uCallbackMessage = data->uCallbackMessage;
      if (data->uFlags & NIF_ICON) d.hIcon = data->hIcon;
      if (data->uFlags & NIF_TIP) d.szTip = data->szTip;
      if (data->uFlags & NIF_INFO) {
        d.szInfo = data->szInfo;
        d.szInfoTitle = data->szInfoTitle;
      } else {
        d.szInfo.clear();
      }
      ApplyTray(it->second);
      return TRUE;
    }
    case NIM_DELETE: {
      const auto it = tray.find(key);
      if (it == tray.end()) return FALSE;
      // The pointer is null when the entry was not shown, and delete accepts that. Deleting the
      // icon also ends its click connection.
      delete it->second.icon;
      tray.erase(it);
      return TRUE;
    }
    default: return FALSE;
  }
}

// The pointer is into the map and holds until this entry is deleted; adding others does not move
// it.
const NOTIFYICONDATA* FindTrayIcon(HWND hwnd, UINT id) {
  const auto it = Tray().find({hwnd, id});
  return it == Tray().end() ? nullptr : &it->second.data;
}

// ---------------------------------------------------------------- hot keys

namespace {

struct HotKey {
  HWND hwnd;
  UINT modifiers;
  UINT vk;
  // The X key code and modifier mask are filled in by X11Grab and stay 0 when a backend does the
  // work.
  unsigned keycode = 0;
  unsigned xmods = 0;
};

// Keyed by id alone, so an id taken by one window is refused to another.
std::map<int, HotKey>& HotKeys() {
  static std::map<int, HotKey> keys;
  return keys;
}

#ifdef MURMORA_HAVE_X11
Display* X11Display() {
  // On any other platform plugin the callers get null and do without X11.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->display() : nullptr;
}

// Letters map to lower-case keysyms: 'C' gives 0x61 + 2 = 0x63, and F5 gives 0xFFBE + 4 = 0xFFC2.
// 0 means the key is not supported.
unsigned long KeysymOfVk(UINT vk) {
  if (vk >= 'A' && vk <= 'Z') return 0x61 + (vk - 'A');  // XK_a...
  if (vk >= '0' && vk <= '9') return 0x30 + (vk - '0');
  if (vk >= VK_F1 && vk <= VK_F12) return 0xFFBE + (vk - VK_F1);  // XK_F1...
  switch (vk) {
    case VK_SPACE: return 0x20;
    case VK_RETURN: return 0xFF0D;
    case VK_ESCAPE: return 0xFF1B;
    case VK_TAB: return 0xFF09;
    case VK_HOME: return 0xFF50;
    case VK_END: return 0xFF57;
    case VK_INSERT: return 0xFF63;
    case VK_DELETE: return 0xFFFF;
    default: return 0;
  }
}

bool g_grabFailed = false;
// Takes the place of Xlib's default handler, which would end the program when another client
// already holds the key.
int GrabErrorHandler(Display*, XErrorEvent*) {
  g_grabFailed = true;
  return 0;
}

// Lock and NumLock variants are grabbed too, so the key works with them on.
const unsigned kLockMasks[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

class HotKeyFilter : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    auto* ev = static_cast<xcb_generic_event_t*>(message);
    // The mask drops the top bit, which marks events sent by another client.
    if ((ev->response_type & 0x7F) != XCB_KEY_PRESS) return false;
    auto* kp = reinterpret_cast<xcb_key_press_event_t*>(ev);
    // The lock bits are dropped before comparing. Ctrl+Alt with NumLock on arrives as 4 + 8 + 16 =
    // 28 and is compared as 12.
    const unsigned state = kp->state & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
    for (const auto& [id, hk] : HotKeys()) {
      if (hk.keycode == kp->detail && hk.xmods == state) {
        ::PostMessage(hk.hwnd, WM_HOTKEY, WPARAM(id), LPARAM(MAKELPARAM(hk.modifiers, hk.vk)));
        // Consumes the event, so Qt does not treat the hot key as ordinary typing as well.
        return true;
      }
    }
    return false;
  }
};

// Grabs or releases the key on the root window, so it works whichever window has the focus. Adding
// also stores the key code and modifiers in hk, which the filter and the later release need.
bool X11Grab(HotKey& hk, bool add) {
  Display* d = X11Display();
  if (!d) return false;
  // One filter serves all hot keys; it is installed at the first use and stays.
  static HotKeyFilter* filter = nullptr;
  if (!filter) {
    filter = new HotKeyFilter;
    qApp->installNativeEventFilter(filter);
  }
  const Window root = DefaultRootWindow(d);
  if (add) {
    const unsigned long sym = KeysymOfVk(hk.vk);
    if (!sym) return false;
    hk.keycode = XKeysymToKeycode(d, sym);
    if (!hk.keycode) return false;
    hk.xmods = 0;
    if (hk.modifiers & MOD_SHIFT) hk.xmods |= ShiftMask;
    if (hk.modifiers & MOD_CONTROL) hk.xmods |= ControlMask;
    if (hk.modifiers & MOD_ALT) hk.xmods |= Mod1Mask;
    if (hk.modifiers & MOD_WIN) hk.xmods |= Mod4Mask;
    g_grabFailed = false;
    XErrorHandler old = XSetErrorHandler(GrabErrorHandler);
    for (unsigned lock : kLockMasks) XGrabKey(d, int(hk.keycode), hk.xmods | lock, root, True, GrabModeAsync, GrabModeAsync);
    // Grab requests have no reply, so a refusal arrives later. The round trip brings it in while
    // the handler above is still in place.
    XSync(d, False);
    XSetErrorHandler(old);
    if (g_grabFailed) {
      // Some lock variants may have been granted before one was refused, so all are given back.
      for (unsigned lock : kLockMasks) XUngrabKey(d, int(hk.keycode), hk.xmods | lock, root);
      XSync(d, False);
      return false;
    }
    return true;
  }
  for (unsigned lock : kLockMasks) XUngrabKey(d, int(hk.keycode), hk.xmods | lock, root);
  XSync(d, False);
  return true;
}
#endif

}  // namespace

void SetHotKeyBackend(HotKeyBackend backend) { g_hotKeyBackend = std::move(backend); }

BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT vk) {
  if (HotKeys().count(id)) return FALSE;
  HotKey hk{hwnd, modifiers, vk};
  bool ok = false;
  if (g_hotKeyBackend) {
    ok = g_hotKeyBackend(hwnd, id, modifiers, vk, true);
  } else {
#ifdef MURMORA_HAVE_X11
    ok = X11Grab(hk, true);
#endif
  }
  // Without a backend or X11, ok is still false here. The key is recorded only once the grab has
  // succeeded.
  if (!ok) return FALSE;
  HotKeys()[id] = hk;
  return TRUE;
}

BOOL UnregisterHotKey(HWND hwnd, int id) {
  const auto it = HotKeys().find(id);
  // Only the window that registered the key can release it.
  if (it == HotKeys().end() || it->second.hwnd != hwnd) return FALSE;
  if (g_hotKeyBackend) {
    g_hotKeyBackend(hwnd, id, it->second.modifiers, it->second.vk, false);
  } else {
#ifdef MURMORA_HAVE_X11
    X11Grab(it->second, false);
#endif
  }
  // The record goes whatever the backend or the display answered, so the id can be used again.
  HotKeys().erase(it);
  return TRUE;
}

void SimulateHotKey(int id) {
  const auto it = HotKeys().find(id);
  if (it == HotKeys().end()) return;
  ::PostMessage(it->second.hwnd, WM_HOTKEY, WPARAM(id),
                LPARAM(MAKELPARAM(it->second.modifiers, it->second.vk)));
}

// ---------------------------------------------------------------- idle time and work area

void SetIdleSource(IdleSource source) { g_idleSource = std::move(source); }

// Takes the first answer of three: the replacement source, the X screen saver's idle time for the
// whole display, or the time since this program last had input.
DWORD GetIdleTimeMs() {
  if (g_idleSource) return g_idleSource();
#if defined(MURMORA_HAVE_X11) && defined(MURMORA_HAVE_XSS)
  if (Display* d = X11Display()) {
    int eventBase = 0, errorBase = 0;
    if (XScreenSaverQueryExtension(d, &eventBase, &errorBase)) {
      XScreenSaverInfo* info = XScreenSaverAllocInfo();
      if (info) {
        DWORD idle = 0;
        const bool ok = XScreenSaverQueryInfo(d, DefaultRootWindow(d), info) != 0;
        if (ok) idle = DWORD(info->idle);
        XFree(info);
        // A failed query falls through to the program's own clock instead of reporting no idle
        // time.
        if (ok) return idle;
      }
    }
  }
#endif
  const uint64_t now = ProgramClock().NowMs();
  const uint64_t last = uiinternal::LastInputMs();
  // A last input at or after now gives 0 rather than wrapping, and a long wait is capped at
  // 0xFFFFFFFF ms, about 49.7 days.
  return now > last ? DWORD(std::min<uint64_t>(now - last, 0xFFFFFFFFu)) : 0;
}

// Null takes the override away, and the screen is asked again.
void SetWorkAreaOverride(const RECT* rc) {
  g_haveWorkArea = rc != nullptr;
  if (rc) g_workArea = *rc;
}

CRect GetWorkArea() {
  if (g_haveWorkArea) return g_workArea;
  QScreen* screen = QGuiApplication::primaryScreen();
  // A fixed size stands in when there is no screen, so callers still get a usable rectangle.
  if (!screen) return CRect(0, 0, 1024, 768);
  return CRect::FromQRect(screen->availableGeometry());
}

BOOL SystemParametersInfo(UINT action, UINT, void* out, UINT) {
  if (action == SPI_GETWORKAREA && out) {
    *static_cast<RECT*>(out) = GetWorkArea();
    return TRUE;
  }
  return FALSE;
}

#ifdef MURMORA_HAVE_X11
namespace {
// The events a window selected, read from the X server once for its
// native window (a window made anew reads them again), and whether its
// exposures are off now.
const char* const kEventsProperty = "murmora-x11-events";
const char* const kEventsWindowProperty = "murmora-x11-events-window";
const char* const kExposuresOffProperty = "murmora-x11-exposures-off";
// The native window of a stage whose exposures are off for good.
const char* const kUnpaintedWindowProperty = "murmora-x11-unpainted-window";
// What a window inside another (see EmbedInnerWindow) takes no word of
// while its exposures are off, beside them: its moves are the program's
// own, and no window manager maps it or reads its properties.
constexpr long kInnerQuietEvents = StructureNotifyMask | PropertyChangeMask;
}  // namespace
#endif

// Returns whether the window takes exposures after the call, so true also covers the cases where
// they could not be switched off.
bool SetWindowExposures(CWnd* window, bool take) {
  if (!window || !window->isWindow()) return true;
#ifdef MURMORA_HAVE_X11
  Display* display = X11Display();
  QWindow* handle = window->windowHandle();
  if (!display || !handle) return true;
  const bool off = window->property(kExposuresOffProperty).toBool();
  // When take and off differ, the window is already as asked: taking with nothing off, or not
  // taking with them off.
  if (take != off) return take;
  const ::Window id = ::Window(handle->winId());
  if (take) {
    // The saved mask is restored whole, because switching off may have removed more than the
    // exposure bit.
    XSelectInput(display, id, long(window->property(kEventsProperty).toULongLong()));
    window->setProperty(kExposuresOffProperty, QVariant());
    // What the display lost while the exposures were off: the server tells
    // of the whole window again (its picture is put back from the toolkit's
    // copy), and the window is repainted.
    XClearArea(display, id, 0, 0, 0, 0, True);
    XFlush(display);
    window->update();
    return true;
  }
  // Off only once the window is on the display: the toolkit paints a
  // window only after its first exposure.
  if (!handle->isExposed()) return true;
  QVariant events = window->property(kEventsProperty);
  // The saved mask belongs to one native window. A different id means the window was made anew,
  // and the server is asked again.
  if (!events.isValid() || window->property(kEventsWindowProperty).toULongLong() != qulonglong(id)) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, id, &attributes)) return true;
    events = qulonglong(attributes.your_event_mask);
    window->setProperty(kEventsProperty, events);
    window->setProperty(kEventsWindowProperty, qulonglong(id));
  }
  const long quiet = ExposureMask | (handle->parent() ? kInnerQuietEvents : 0);
  // XSelectInput replaces this program's whole mask for the window, so the wanted events are
  // passed along with the unwanted ones taken out.
  XSelectInput(display, id, long(events.toULongLong()) & ~quiet);
  window->setProperty(kExposuresOffProperty, true);
  XFlush(display);
  return false;
#else
  (void)take;
  return true;
#endif
}

void EmbedInnerWindow(CWnd* inner, CWnd* stage) {
  if (!inner || !stage) return;
  // Asking for the ids forces both native windows into being; without them there may be no handles
  // to join.
  stage->winId();
  inner->winId();
  QWindow* host = stage->windowHandle();
  QWindow* own = inner->windowHandle();
  if (!host || !own) return;
  // Shown, the stage is not painted (the toolkit would give it a picture
  // of its whole size), nor told of what it uncovers.
  stage->setUpdatesEnabled(false);
#ifdef MURMORA_HAVE_X11
  Display* display = X11Display();
  const ::Window stageId = display ? ::Window(host->winId()) : 0;
  // Done once for each native window of the stage: the remembered id no longer matches after the
  // stage is made anew.
  if (display && stage->property(kUnpaintedWindowProperty).toULongLong() != qulonglong(stageId)) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, stageId, &attributes))
      XSelectInput(display, stageId, attributes.your_event_mask & ~ExposureMask);
    stage->setProperty(kUnpaintedWindowProperty, qulonglong(stageId));
  }
#endif
  // A repeated call ends here, after the stage's own settings have been renewed.
  if (own->parent() == host) return;
  // Only the native windows are joined; the widgets' own parents stay as they were.
  own->setParent(host);
#ifdef MURMORA_HAVE_X11
  if (display) {
    // The stage alone stands for the program on the display.
    XDeleteProperty(display, ::Window(own->winId()), XInternAtom(display, "_NET_WM_PID", False));
    XFlush(display);
  }
#endif
}

// Gives each name one number for the life of the process: the first name gets 0xC000, the next
// 0xC001. The numbers follow the order of the calls, so they should not be stored.
UINT RegisterWindowMessage(const char* name) {
  static std::mutex mu;
  static std::map<std::string, UINT> ids;
  static UINT next = 0xC000;
  if (!name || !*name) return 0;
  std::lock_guard<std::mutex> lock(mu);
  const auto it = ids.find(name);
  if (it != ids.end()) return it->second;
  // The range ends at 0xFFFF, after 16384 names. New names then get 0, while known ones were
  // already answered above.
  if (next > 0xFFFF) return 0;
  ids[name] = next;
  return next++;
}

#include "Services.moc"
