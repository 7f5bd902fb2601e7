/*
 * Runs three settings pages: sounds, message display and the folder for received files. Each loads
 * from the global user record in OnInitDialog and writes back in ValidateAndSave through a store
 * made for the current user. The sound and message pages pass their control values through
 * DoDataExchange into a model, while paths are kept in members, since the edits that show them are
 * read-only. The sound page has one edit for three files, so its handlers keep the shown file and
 * the kind it belongs to in step.
 */
#include "app/contacts/settings/MediaPages.h"

#include "app/session/Globals.h"
#include "app/session/Neighbours.h"
#include "app/session/ShellHelpers.h"
#include "app/store/StorePaths.h"
#include "app/ui/Services.h"
#include "app/ui/Skin.h"

namespace settings {
namespace {
constexpr DWORD kCheck = WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr DWORD kPush = WS_TABSTOP | BS_PUSHBUTTON;
// Paths cannot be typed: they change only through "浏览".
constexpr DWORD kPathEdit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | ES_READONLY;
constexpr const char* kNotice = "原设置的路径在本机不可用, 已改用默认路径";

}  // namespace
}  // namespace settings

using settings::kCheck;
using settings::kPathEdit;
using settings::kPush;

// ---------------------------------------------------------------- sounds

void CSoundSetDlg::RegisterTemplate() {
  // WS_GROUP on the first radio button only makes the two one group, which DDX_Radio reads as an
  // index: 0 for on, 1 for off.
  RegisterPageTemplate(
      IDD,
      {
          {"STATIC", "声音开关 -----------------------------------------", -1, 7, 6, 204, 10, 0},
          {"BUTTON", "打开声音", IDC_ON, 20, 21, 60, 10,
           WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON},
          {"BUTTON", "关闭声音", IDC_OFF, 100, 21, 60, 10, BS_AUTORADIOBUTTON},
          {"STATIC", "声音选择 -----------------------------------------", -1, 7, 42, 204, 10, 0},
          {"STATIC", "声    音：", -1, 20, 60, 44, 10, 0},
          {"COMBOBOX", "", IDC_KIND, 66, 58, 90, 14, WS_TABSTOP | CBS_DROPDOWNLIST},
          {"STATIC", "声音文件：", -1, 20, 80, 44, 10, 0},
          {"EDIT", "", IDC_FILE, 66, 78, 140, 13, kPathEdit},
          {"BUTTON", "播放", IDC_PLAY, 106, 98, 46, 14, kPush},
          {"BUTTON", "浏览", IDC_BROWSE, 160, 98, 46, 14, kPush},
          {"STATIC", settings::kNotice, IDC_PATH_NOTICE, 20, 120, 190, 10, 0},
      });
}

BOOL CSoundSetDlg::OnInitDialog() {
  CSettingPage::OnInitDialog();
  if (auto* kinds = dynamic_cast<CComboBox*>(GetDlgItem(IDC_KIND)))
    for (const char* k : {"普通消息", "系统消息", "上线消息"}) kinds->AddString(k);
  // Has to come first: it decides whether the notice shows, and it sets the kind to 0, which the
  // file picked below has to match.
  model_.Load(g_user_record, GetAppFolder());
  if (CWnd* n = GetDlgItem(IDC_PATH_NOTICE)) n->ShowWindow(model_.Replaced() ? SW_SHOW : SW_HIDE);
  shown_ = model_.File(0);
  UpdateData(FALSE);
  // Reads the controls back before greying them, so they have to be filled by UpdateData(FALSE)
  // already.
  OnSwitch();
  return TRUE;
}

void CSoundSetDlg::DoDataExchange(CDataExchange* dx) {
  CSettingPage::DoDataExchange(dx);
  DDX_Radio(dx, IDC_ON, model_.soundOff);
  DDX_CBIndex(dx, IDC_KIND, model_.kind);
  // The edit shows the file's own name; the page keeps its whole path.
  if (!dx->m_bSaveAndValidate) ShowFile();
}

void CSoundSetDlg::ShowFile() {
  SetDlgItemText(IDC_FILE, settings::SoundFileName(shown_));
}

void CSoundSetDlg::EnablePlay() {
  // An empty path leaves nothing to play, so the button follows shown_, whatever the sound switch
  // says.
  if (CWnd* w = GetDlgItem(IDC_PLAY)) w->EnableWindow(!shown_.empty());
}

void CSoundSetDlg::OnSwitch() {
  UpdateData(TRUE);
  // With sound off no sound is chosen: the kind, the file and "浏览" grey.
  // "播放" still plays the file shown, to hear it before sound goes on.
  for (int id : {int(IDC_KIND), int(IDC_FILE), int(IDC_BROWSE)})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(model_.soundOff == 0);
  EnablePlay();
}

// Reads the list directly instead of through UpdateData, which would overwrite the kind in the
// model before the shown file is put away under it. Moving from kind 0 to 1 stores shown_ as file
// 0, then shows file 1.
void CSoundSetDlg::OnKindChange() {
  const int previous = model_.kind;
  int now = previous;
  if (auto* kinds = dynamic_cast<CComboBox*>(GetDlgItem(IDC_KIND))) now = kinds->GetCurSel();
  model_.kind = previous;
  shown_ = model_.SelectKind(now, shown_);
  ShowFile();
  EnablePlay();
}

// Plays shown_, so a file just picked can be heard before it is saved.
void CSoundSetDlg::OnPlay() {
  UpdateData(TRUE);
  PlaySoundFile(shown_.c_str());
}

void CSoundSetDlg::OnBrowse() {
  UpdateData(TRUE);
  FileDialogRequest r;
  r.owner = m_hWnd;
  r.filter = "wav File(*.wav)|*.wav||";
  r.defaultExt = "wav";
  r.initialDir = GetAppFolder() + "\\sound";
  r.flags = OFN_FILEMUSTEXIST;
  std::vector<std::string> paths;
  // Cancelled, or answered without a path, the dialog leaves the shown file as it was.
  if (!ShowFileDialog(r, paths) || paths.empty()) return;
  // Changes the shown file only; it enters the model when the kind changes or the page is saved.
  shown_ = paths.front();
  ShowFile();
  EnablePlay();
}

// TRUE ends the handling of a command; other controls and other notifications of these controls go
// on to the base class.
BOOL CSoundSetDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT code = HIWORD(wParam);
  switch (LOWORD(wParam)) {
    case IDC_ON:
    case IDC_OFF:
      if (code == BN_CLICKED) {
        OnSwitch();
        return TRUE;
      }
      break;
    case IDC_KIND:
      if (code == CBN_SELCHANGE) {
        OnKindChange();
        return TRUE;
      }
      break;
    case IDC_PLAY:
      if (code == BN_CLICKED) {
        OnPlay();
        return TRUE;
      }
      break;
    case IDC_BROWSE:
      if (code == BN_CLICKED) {
        OnBrowse();
        return TRUE;
      }
      break;
    default: break;
  }
  return CSettingPage::OnCommand(wParam, lParam);
}

int CSoundSetDlg::ValidateAndSave() {
  // UpdateData also reads the list's index into the model. The kind that shown_ belongs to is put
  // back afterwards, so that SetFile stores the file in the right place.
  const int kind = model_.kind;
  UpdateData(TRUE);
  model_.kind = kind;
  // The file being edited is in shown_ alone until now; without this step a file picked last would
  // be lost.
  model_.SetFile(shown_);
  settings::ConfigDbStore store(settings::CurrentUser());
  model_.Save(store, g_user_record);
  return 0;
}

// ---------------------------------------------------------------- messages

void COtherSetDlg::RegisterTemplate() {
  RegisterPageTemplate(
      IDD,
      {
          {"STATIC", "文本消息设置 -------------------------------------", -1, 7, 6, 204, 10, 0},
          {"BUTTON", "显示图释", IDC_BROW, 20, 20, 180, 10, kCheck},
          {"BUTTON", "在消息的发送者后面显示Zavi号", IDC_SHOW_MUR, 20, 34, 180, 10, kCheck},
          {"BUTTON", "自动移除会话窗口的比较旧的信息", IDC_AUTO_DELETE, 20, 48, 180, 10, kCheck},
          {"BUTTON", "在消息上显示发送/接收时间", IDC_DATE, 20, 62, 180, 10, kCheck},
          {"STATIC", "音频消息 -----------------------------------------", -1, 7, 80, 204, 10, 0},
          {"BUTTON", "自动播放音频消息", IDC_AUTO_PLAY, 20, 94, 180, 10, kCheck},
          {"STATIC", "消息历史 -----------------------------------------", -1, 7, 112, 204, 10, 0},
          {"BUTTON", "在新会话窗口中显示最近的回话", IDC_SHOW_RECORD, 20, 126, 180, 10, kCheck},
          {"BUTTON", "显示消息的所有接收人", IDC_SHOW_CC, 20, 140, 180, 10, kCheck},
      });
}

BOOL COtherSetDlg::OnInitDialog() {
  CSettingPage::OnInitDialog();
  // The box is hidden but still takes part in the data exchange, so the record's value goes to it
  // and comes back unchanged on saving.
  if (CWnd* w = GetDlgItem(IDC_SHOW_CC)) w->ShowWindow(SW_HIDE);
  model_.Load(g_user_record);
  UpdateData(FALSE);
  return TRUE;
}

void COtherSetDlg::DoDataExchange(CDataExchange* dx) {
  CSettingPage::DoDataExchange(dx);
  DDX_Check(dx, IDC_BROW, model_.brow);
  DDX_Check(dx, IDC_SHOW_MUR, model_.showMur);
  DDX_Check(dx, IDC_AUTO_DELETE, model_.autoDelete);
  DDX_Check(dx, IDC_DATE, model_.dateDisplay);
  DDX_Check(dx, IDC_AUTO_PLAY, model_.autoPlay);
  DDX_Check(dx, IDC_SHOW_RECORD, model_.showRecord);
  DDX_Check(dx, IDC_SHOW_CC, model_.showCC);
}

int COtherSetDlg::ValidateAndSave() {
  // The model is filled from the controls only here; clicks on the boxes before this change
  // nothing in it.
  UpdateData(TRUE);
  settings::ConfigDbStore store(settings::CurrentUser());
  // Automatic playing turned off: what waits to play is dropped.
  if (model_.Save(store, g_user_record)) neighbours::MainWindow().ClearVoiceQueue();
  return 0;
}

// ---------------------------------------------------------------- received files

void CFileTransSetDlg::RegisterTemplate() {
  RegisterPageTemplate(
      IDD,
      {
          {"STATIC", "文件保存  ----------------------------------------", -1, 7, 6, 204, 10, 0},
          {"STATIC", "将接收的文件保存到此文件夹：", -1, 20, 24, 180, 10, 0},
          {"EDIT", "", IDC_FOLDER, 20, 38, 186, 13, kPathEdit},
          {"BUTTON", "浏览", IDC_BROWSE, 160, 56, 46, 14, kPush},
          {"STATIC", settings::kNotice, IDC_PATH_NOTICE, 20, 76, 190, 10, 0},
      },
      216, 140);
}

BOOL CFileTransSetDlg::OnInitDialog() {
  CSettingPage::OnInitDialog();
  bool replaced = false;
  // The result goes into folder_ and not into the record: a replaced folder is stored only when
  // the page is saved.
  folder_ = settings::ShownSaveFolder(g_user_record, DocumentsFolder(), &replaced);
  if (CWnd* n = GetDlgItem(IDC_PATH_NOTICE)) n->ShowWindow(replaced ? SW_SHOW : SW_HIDE);
  SetDlgItemText(IDC_FOLDER, folder_);
  return TRUE;
}

// The dialog starts in the folder now shown. Cancelled, or with an empty answer, it changes
// nothing; otherwise folder_ and the edit change together.
void CFileTransSetDlg::OnBrowse() {
  FolderDialogRequest r;
  r.owner = m_hWnd;
  r.title = "请选择路径: ";
  r.initialDir = folder_;
  std::string chosen;
  if (!BrowseForFolder(r, chosen) || chosen.empty()) return;
  folder_ = chosen;
  SetDlgItemText(IDC_FOLDER, folder_);
}

BOOL CFileTransSetDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == IDC_BROWSE && HIWORD(wParam) == BN_CLICKED) {
    OnBrowse();
    return TRUE;
  }
  return CSettingPage::OnCommand(wParam, lParam);
}

int CFileTransSetDlg::ValidateAndSave() {
  settings::ConfigDbStore store(settings::CurrentUser());
  // Saves what the page shows, so a default that took the place of a Windows path is stored even
  // when the user chose nothing.
  settings::SaveString(store, config_key::FileSavePath, folder_, g_user_record.FileSavePath);
  return 0;
}
