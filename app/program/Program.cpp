#include "app/program/Program.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "app/chat/BrowManage.h"
#include "app/chat/ChatWindows.h"
#include "app/chat/media/QtAudioDevices.h"
#include "app/contacts/ContactDlg.h"
#include "app/contacts/rooms/ChatRoomDlg.h"
#include "app/contacts/search/SearchFolder.h"
#include "app/contacts/settings/MediaPages.h"
#include "app/contacts/settings/SettingDlg.h"
#include "app/program/CmsProgramHost.h"
#include "app/program/MediaServices.h"
#include "app/program/ProgramBinding.h"
#include "app/program/SingleInstance.h"
#include "app/program/TerminationSignals.h"
#include "app/session/Globals.h"
#include "app/session/Neighbours.h"
#include "app/session/PasswordEdit.h"
#include "app/session/ShellHelpers.h"
#include "app/session/ShellLogic.h"
#include "app/shell/AboutDlg.h"
#include "app/session/Session.h"
#include "app/shell/MurmoraDlg.h"
#include "app/store/CommonHelpers.h"
#include "app/store/StorePaths.h"
#include "app/ui/Services.h"
#include "app/ui/Skin.h"
#include "app/ui/UiRuntime.h"
#include "app/ui/UiText.h"
#include "app/uikit/DialogXP.h"
#include "core/ServiceConfig.h"
#include "outside/interface/Interface.h"
#include "outside/vuzozadu/AudioDevice.h"

namespace program {

// The voice library records and plays through the desktop's devices.
struct Program::Devices {
  QtAudioDevices audio;
};

std::unique_ptr<QTranslator> InstallToolkitTranslations() {
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return nullptr;
  if (!QCoreApplication::installTranslator(translator.get())) return nullptr;
  return translator;
}

namespace {
// The skin's folder under the program's.
constexpr const char* kSkinFolder = "Image";
// The dialogs' caption menu: the home page through the location client,
// the service's web site, the about box.
class ProgramCaptionMenu : public ICaptionMenuHost {
 public:
  bool OpenHomePage() override {
    return g_nevaro_client.GetNevaroState() == NEVARO_ONLINE && g_nevaro_client.QueryMurmora() != 0;
  }
  std::string PublicWebSite() override { return "http://" + GetServiceConfig().webSiteHost + "/"; }
  void ShowAbout(CWnd*) override {
    CAboutDlg about;
    about.DoModal();
  }
};

ProgramCaptionMenu& CaptionMenu() {
  static ProgramCaptionMenu menu;
  return menu;
}

}  // namespace

Program::Program() {
  InitUiRuntime();
  // The program speaks Chinese whatever the desktop's language: so do the
  // toolkit's own dialogs.
  translations_ = InstallToolkitTranslations();
  SetAppTitle("Zavi");
  BuildShellGlobals();
  SetAppFolder(AnsiPathFromNative(QCoreApplication::applicationDirPath().toStdString()));
  // The data lives in the user's own folder, as on the desktops since Vista.
  SetDataFolder(shell::ChooseDataFolder(GetAppFolder(), true, {}, DocumentsFolder()));
  SetSkinFolderName(kSkinFolder);
  Startup(NativePath(GetAppFolder() + "/" + kSkinFolder + "/Interface/Interface.ini").c_str());
  dialogSkin_ = std::make_unique<CDialogXPSkin>();
  dialogSkin_->Load("Interface\\Dialog.ini");
  SetDialogSkin(dialogSkin_.get());
  SetCaptionMenuHost(&CaptionMenu());

  devices_ = std::make_unique<Devices>();
  voice::SetAudioDeviceFactory(&devices_->audio);

  // The windows of every folder, registered once the globals exist.
  neighbours::SetPasswordEditFactory([]() -> CWnd* { return new CPasswordEdit; });
  settings::InstallSettingsDialog(&g_xmpp_client);
  emoticons_ = std::make_unique<BrowManage>();
  SetChatEmoticons(emoticons_.get());
  RegisterChatWindows();
  RegisterCmsWindows();
  contacts::InstallContactPanel(&g_xmpp_client);
  rooms::InstallRoomPanel(&g_xmpp_client);
  RegisterSearchFolder();
}

Program::~Program() {
  UnregisterCmsWindows();
  neighbours::Reset();
  SetChatEmoticons(nullptr);
  SetCaptionMenuHost(nullptr);
  DestroyShellGlobals();
  SetDialogSkin(nullptr);
  dialogSkin_.reset();
  voice::SetAudioDeviceFactory(nullptr);
  devices_.reset();
  translations_.reset();  // leaves the application's list with it
  ShutdownUiRuntime();
}

MainWindowBinding::MainWindowBinding(CMurmoraDlg& dlg, Session& session, SingleInstance* instance)
    : dlg_(dlg), session_(session), instance_(instance) {
  BindMainWindow(&dlg, &session);
  if (instance_) {
    instance_->SetReceiver([&dlg](const std::string& text) {
      if (!dlg.m_hWnd) return;
      if (text.empty()) {
        // Another program was refused the account logged in here.
        dlg.ShowWindow(SW_SHOWNORMAL);
        ForceForegroundWindow(&dlg);
        return;
      }
      COPYDATASTRUCT cds{shell::kForwardTag, DWORD(text.size()), const_cast<char*>(text.data())};
      dlg.SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    });
    dlg.SetAccountHeldHandler([instance = instance_](int holderPid) { instance->BringForward(holderPid); });
  }
  signals_ = std::make_unique<TerminationSignals>([&dlg](int) { dlg.ExitNow(); });
}

MainWindowBinding::~MainWindowBinding() {
  signals_.reset();
  if (instance_) instance_->SetReceiver({});
  dlg_.SetAccountHeldHandler({});
  // The skin's interface settings and the emoticons go with the window.
  Cleanup();
  neighbours::EmoticonTable().Clear();
  // Nothing of the libraries may reach the window once it goes.
  shell::StopMediaLibraries();
  dlg_.DetachAll();
  session_.SetSearchVcardFlag(nullptr);
  session_.SetMedia(nullptr, nullptr);
  BindMainWindow(nullptr, nullptr);
}

}  // namespace program
