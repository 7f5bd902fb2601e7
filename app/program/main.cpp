// The program zavi: one running program per user, the global objects, the
// folders, the dialog skin, and the main window's own loop.
#include <QApplication>
#include <QCoreApplication>
#include <memory>

#include "app/chat/ChatServices.h"
#include "app/shell/AboutDlg.h"
#include "app/session/Globals.h"
#include "app/shell/MurmoraDlg.h"
#include "app/program/SessionBus.h"
#include "app/session/ShellLogic.h"
#include "app/program/SingleInstance.h"
#include "app/store/CommonHelpers.h"
#include "app/store/StorePaths.h"
#include "app/ui/Services.h"
#include "core/ServiceConfig.h"
#include "app/ui/Skin.h"
#include "app/ui/UiRuntime.h"
#include "app/ui/UiText.h"
#include "app/uikit/DialogXP.h"
#include "app/program/MediaServices.h"
#include "app/program/ProgramBinding.h"
#include "app/session/Neighbours.h"
#include "app/session/PasswordEdit.h"
#include "app/session/ShellHelpers.h"
#include "outside/interface/Interface.h"

#include "app/chat/media/QtAudioDevices.h"
#include "app/program/CmsProgramHost.h"
#include "app/contacts/ContactDlg.h"
#include "app/contacts/rooms/ChatRoomDlg.h"
#include "app/contacts/search/SearchDlgs.h"
#include "app/contacts/search/SearchFolder.h"
#include "app/contacts/settings/MediaPages.h"
#include "app/contacts/settings/SettingDlg.h"
#include "outside/vuzozadu/AudioDevice.h"

namespace {
// The windows of the other folders, handed to the shell once the globals
// exist.
void RegisterWindows() {
  neighbours::SetPasswordEditFactory([]() -> CWnd* { return new CPasswordEdit; });
  settings::InstallSettingsDialog(&g_xmpp_client);
  RegisterChatWindows();
  RegisterCmsWindows();
  contacts::InstallContactPanel(&g_xmpp_client);
  rooms::InstallRoomPanel(&g_xmpp_client);
  RegisterSearchFolder();
}
}  // namespace

int main(int argc, char** argv) {
  const std::string commandLine = shell::JoinCommandLine(argc, argv);
  shell::PrepareSessionBus();
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);

  SingleInstance instance;
  if (instance.Start(commandLine) == SingleInstance::kForwarded) return 0;
  g_command_line = commandLine;

  InitUiRuntime();
  SetAppTitle("Zavi");
  BuildShellGlobals();
  g_build_string = BuildDateVersion();
  g_is_vista_or_later = 1;
  g_app_folder = AnsiPathFromNative(QCoreApplication::applicationDirPath().toStdString());
  SetAppFolder(g_app_folder);
  g_data_folder = shell::ChooseDataFolder(g_app_folder, g_is_vista_or_later != 0, {}, DocumentsFolder());
  g_skin_folder = "Image";
  SetSkinFolderName(g_skin_folder);
  Startup(NativePath(g_app_folder + "/" + g_skin_folder + "/Interface/Interface.ini").c_str());
  g_dialog_skin.Load("Interface\\Dialog.ini");
  DialogXPHooks().about = [](CWnd*) {
    CAboutDlg about;
    about.DoModal();
  };
  DialogXPHooks().publicWebSite = "http://" + GetServiceConfig().webSiteHost + "/";
  DialogXPHooks().homePage = [] {
    return g_nevaro_client.GetNevaroState() == NEVARO_ONLINE && g_nevaro_client.QueryMurmora() != 0;
  };

  // The voice library records and plays through the desktop's devices.
  auto audio = std::make_unique<QtAudioDevices>();
  voice::SetAudioDeviceFactory(audio.get());

  RegisterWindows();
  {
    CMurmoraDlg dlg(g_data_folder);
    program::BindMainWindow(&dlg);
    dlg.SetSearchVcardFlag(&ProgramSearchHost().State().vcardPending);
    settings::SetAutoPlayOffHandler([&dlg] { dlg.ClearVoiceQueue(); });
    BindChatServices(&g_xmpp_client, &g_nevaro_client, &dlg.MessageStore());
    instance.SetReceiver([&dlg](const std::string& text) {
      COPYDATASTRUCT cds{shell::kForwardTag, DWORD(text.size()), const_cast<char*>(text.data())};
      if (dlg.m_hWnd) dlg.SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    });
    dlg.DoModal();
    instance.SetReceiver({});
    Cleanup();
    neighbours::EmoticonTable().Clear();
    // Nothing of the libraries may reach the window once it goes.
    shell::StopMediaLibraries();
    dlg.DetachAll();
    BindChatServices(nullptr, nullptr, nullptr);
    settings::SetAutoPlayOffHandler(nullptr);
    dlg.SetSearchVcardFlag(nullptr);
    program::BindMainWindow(nullptr);
  }
  UnregisterCmsWindows();
  neighbours::Reset();
  DialogXPHooks().about = nullptr;
  DialogXPHooks().homePage = nullptr;
  DestroyShellGlobals();
  g_dialog_skin.Clear();
  voice::SetAudioDeviceFactory(nullptr);
  audio.reset();
  ShutdownUiRuntime();
  return 0;
}
