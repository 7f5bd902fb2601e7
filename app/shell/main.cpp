// The program zavi: one running program per user, the global objects, the
// folders, the dialog skin, and the main window's own loop.
#include <QApplication>
#include <QCoreApplication>

#include "app/chat/ChatServices.h"
#include "app/shell/AboutDlg.h"
#include "app/shell/Globals.h"
#include "app/shell/MurmoraDlg.h"
#include "app/shell/ShellLogic.h"
#include "app/shell/SingleInstance.h"
#include "app/store/CommonHelpers.h"
#include "app/store/StorePaths.h"
#include "app/ui/Services.h"
#include "app/ui/Skin.h"
#include "app/ui/UiRuntime.h"
#include "app/ui/UiText.h"
#include "app/uikit/DialogXP.h"
#include "app/shell/Neighbours.h"
#include "app/shell/PasswordEdit.h"
#include "app/shell/ShellHelpers.h"
#include "outside/interface/Interface.h"

// The windows of the other folders join as they are built.
#if __has_include("app/cms/window/CmsPage.h")
#include "app/cms/window/CmsPage.h"
#define ZAVI_HAS_CMS_PAGE 1
#endif
#if __has_include("app/chat/ChatServices.h")
#include "app/chat/ChatServices.h"
#define ZAVI_HAS_CHAT 1
#endif
#if __has_include("app/contacts/ContactDlg.h") && __has_include("app/contacts/search/SearchDlgs.h")
#include "app/contacts/ContactDlg.h"
#include "app/contacts/search/ContactDlgs.h"
#include "app/contacts/search/SearchDlgs.h"
#define ZAVI_HAS_CONTACTS 1
#endif
#if __has_include("app/contacts/settings/SettingDlg.h")
#include "app/contacts/settings/SettingDlg.h"
#define ZAVI_HAS_SETTINGS 1
#endif

namespace {
// Runs once, from main, before the main dialog is constructed. Each optional group is compiled in
// only when its header was found at build time, so a call added here belongs inside the matching
// ZAVI_HAS_ guard.
void RegisterWindows() {
  neighbours::SetPasswordEditFactory([]() -> CWnd* { return new CPasswordEdit; });
#ifdef ZAVI_HAS_CMS_PAGE
  RegisterCmsPage();
#endif
#ifdef ZAVI_HAS_SETTINGS
  settings::InstallSettingsDialog(&g_xmpp_client);
#endif
#ifdef ZAVI_HAS_CHAT
  RegisterChatWindows();
#endif
#ifdef ZAVI_HAS_CONTACTS
  contacts::InstallContactPanel(&g_xmpp_client);
  RegisterContactDialogs();
  RegisterSearchWindows();
#endif
}

// The services the chat windows read from the program, once the main
// dialog's store exists (null: unbound).
void BindWindows(CMessageStore* store) {
#ifdef ZAVI_HAS_CHAT
  // The store decides for the clients too: a null store passes null for all three, so the chat
  // windows do not see a client without its store.
  BindChatServices(store ? &g_xmpp_client : nullptr, store ? &g_nevaro_client : nullptr, store);
#else
  (void)store;
#endif
}
}  // namespace

int main(int argc, char** argv) {
  // Joined before QApplication is constructed, because QApplication takes argc by reference and
  // removes the arguments it recognises itself.
  const std::string commandLine = shell::JoinCommandLine(argc, argv);
  QApplication app(argc, argv);
  // Otherwise Qt would end the application when the last visible window closes; here the return of
  // the main dialog's DoModal decides the end.
  QApplication::setQuitOnLastWindowClosed(false);

  SingleInstance instance;
  // A launch whose command line was forwarded ends here, before globals, folders or skin are set
  // up.
  if (instance.Start(commandLine) == SingleInstance::kForwarded) return 0;

  InitUiRuntime();
  SetAppTitle("Zavi");
  BuildShellGlobals();
  g_build_string = BuildDateVersion();
  g_is_vista_or_later = 1;
  g_app_folder = AnsiPathFromNative(QCoreApplication::applicationDirPath().toStdString());
  SetAppFolder(g_app_folder);
  // Needs g_app_folder and g_is_vista_or_later, so both are assigned above.
  g_data_folder = shell::ChooseDataFolder(g_app_folder, g_is_vista_or_later != 0, {}, DocumentsFolder());
  g_skin_folder = "Image";
  SetSkinFolderName(g_skin_folder);
  Startup(NativePath(g_app_folder + "/" + g_skin_folder + "/Interface/Interface.ini").c_str());
  g_dialog_skin.Load("Interface\\Dialog.ini");
  DialogXPHooks().about = [](CWnd*) {
    CAboutDlg about;
    about.DoModal();
  };
  DialogXPHooks().homePage = [] {
    // Asked anew at each call, since the login state changes while the program runs.
    return g_nevaro_client.GetNevaroState() == NEVARO_ONLINE && g_nevaro_client.QueryMurmora() != 0;
  };

  RegisterWindows();
  {
    // The enclosing block destroys the dialog before the globals and the UI runtime below are torn
    // down.
    CMurmoraDlg dlg(g_data_folder);
    g_main_dialog = &dlg;
    BindWindows(&dlg.MessageStore());
    RegisterChatWindows();
    BindChatServices(&g_xmpp_client, &g_nevaro_client, &dlg.MessageStore());
    instance.SetReceiver([&dlg](const std::string& text) {
      // The data points into text and carries no terminating NUL in its size, so the handler must
      // go by the length and copy what it keeps. Text arriving while the dialog has no window is
      // dropped.
      COPYDATASTRUCT cds{shell::kForwardTag, DWORD(text.size()), const_cast<char*>(text.data())};
      if (dlg.m_hWnd) dlg.SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    });
    dlg.DoModal();
    // The receiver holds dlg by reference, so it is removed before dlg is destroyed.
    instance.SetReceiver({});
    Cleanup();
    neighbours::EmoticonTable().Clear();
    // Nothing of the libraries may reach the window once it goes.
    dlg.DetachAll();
    // The bound store is reached through dlg, so it is unbound while dlg still exists.
    BindChatServices(nullptr, nullptr, nullptr);
    g_main_dialog = nullptr;
  }
  neighbours::Reset();
  DialogXPHooks().about = nullptr;
  DialogXPHooks().homePage = nullptr;
  DestroyShellGlobals();
  g_dialog_skin.Clear();
  ShutdownUiRuntime();
  return 0;
}
