#include "app/contacts/settings/UserInfoDlg.h"

#include <algorithm>

#include "app/contacts/settings/FaceViewCtrl.h"
#include "app/session/Globals.h"
#include "app/store/CommonHelpers.h"
#include "app/ui/Controls.h"
#include "app/ui/Gdi.h"
#include "app/ui/Services.h"
#include "app/ui/Skin.h"
#include "app/ui/TextFit.h"

namespace settings {
namespace {
IProfileServices* g_services = nullptr;  // UI thread
ImageList* g_faces = nullptr;
int g_face_count = 0;

// Without the program's services the page is logged off: an unchanged
// profile passes, a changed one is refused.
class OfflineServices : public IProfileServices {
 public:
  std::string User() override { return std::string(); }
  bool LoggedIn() override { return false; }
  bool SendVcardXml(const std::string&) override { return false; }
  bool SendVcardFields(const ContactInfo&) override { return false; }
  void RefreshPresence(const ContactInfo&) override {}
  void ShowNickname(const std::string&) override {}
  void SaveOwnContact(const ContactInfo&) override {}
};
}  // namespace
void SetProfileServices(IProfileServices* services) { g_services = services; }
void SetFaceList(ImageList* faces, int count) {
  g_faces = faces;
  g_face_count = count;
}
IProfileServices* ProfileServices() { return g_services; }
}  // namespace settings

CUserInfoDlg::CUserInfoDlg(CWnd* parent) : CSettingPage(IDD, parent) {}

CUserInfoDlg::~CUserInfoDlg() {
  if (picker_ && picker_->m_hWnd) picker_->DestroyWindow();
}

void CUserInfoDlg::RegisterTemplate() {
  const DWORD edit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
  RegisterPageTemplate(
      IDD,
      {
          {"STATIC", "Zavi号:", -1, 10, 12, 34, 10, 0},
          {"EDIT", "", IDC_NUMBER, 46, 10, 86, 13, edit | ES_NUMBER | WS_DISABLED},
          {"STATIC", "昵  称:", -1, 10, 32, 34, 10, 0},
          {"EDIT", "", IDC_NICK, 46, 30, 86, 13, edit},
          {"STATIC", "性  别:", -1, 10, 52, 34, 10, 0},
          {"COMBOBOX", "", IDC_SEX, 46, 50, 86, 14, WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL},
          {"STATIC", "年  龄:", -1, 10, 72, 34, 10, 0},
          {"EDIT", "", IDC_AGE, 46, 70, 86, 13, edit | ES_NUMBER},
          {"STATIC", "省  份:", -1, 10, 92, 34, 10, 0},
          {"COMBOBOX", "", IDC_PROVINCE, 46, 90, 86, 14,
           WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL},
          {"BUTTON", "个人信息允许被搜索", IDC_SEARCHED, 46, 112, 100, 10,
           WS_TABSTOP | BS_AUTOCHECKBOX},
      },
      218, 164, "更新", "取消");
}

BOOL CUserInfoDlg::OnInitDialog() {
  CSettingPage::OnInitDialog();
  if (auto* sex = dynamic_cast<CComboBox*>(GetDlgItem(IDC_SEX)))
    for (const char* s : {"女", "男", "保密"}) sex->AddString(s);
  if (auto* province = dynamic_cast<CComboBox*>(GetDlgItem(IDC_PROVINCE))) {
    for (int i = 0; i < kProvinceCount; ++i) province->AddString(ProvinceNameAt(i));
    province->AddString("其它");
  }
  settings::IProfileServices* services = settings::ProfileServices();
  number_ = services ? services->User() : g_user_record.Number;
  SetDlgItemText(IDC_NUMBER, number_);
  Show(settings::ProfileFromRecord(g_user_record));

  // The face square beside the number and nickname, the button beside it.
  button_.Load(SkinFilePath("Botton\\FaceSelect.bmp"));
  if ((!settings::g_faces || settings::g_faces->GetCount() == 0) && defaultFace_.GetCount() == 0)
    defaultFace_.LoadTransparent(GetAppFolder() + "\\Face\\48_0.bmp", RGB(255, 0, 255));
  CRect number, nick;
  if (CWnd* w = GetDlgItem(IDC_NUMBER)) {
    w->GetWindowRect(&number);
    ScreenToClient(&number);
  }
  if (CWnd* w = GetDlgItem(IDC_NICK)) {
    w->GetWindowRect(&nick);
    ScreenToClient(&nick);
  }
  const int side = nick.bottom - number.top;
  faceRect_ = CRect(number.right + 4, number.top, number.right + 4 + side, nick.bottom);
  int bw = 0, bh = 0;
  button_.GetSize(0, bw, bh);
  buttonRect_ =
      CRect(faceRect_.right + 1, faceRect_.top, faceRect_.right + 1 + bw + 2, faceRect_.bottom);

  // "更多信息" under the search box opens the profile page of the service.
  CRect searched;
  if (CWnd* w = GetDlgItem(IDC_SEARCHED)) {
    w->GetWindowRect(&searched);
    ScreenToClient(&searched);
  }
  link_.SetOwner(this);
  link_.SetItem(kMoreLink, "更多信息", searched.right + 10, searched.bottom + 20, RGB(0, 0, 255),
                RGB(0, 0, 255), CLinkList::kVisible);
  return TRUE;
}

bool CUserInfoDlg::LoggedIn() const {
  settings::IProfileServices* services = settings::ProfileServices();
  return services && services->LoggedIn();
}

void CUserInfoDlg::OnPaint() {
  CPaintDC dc(this);
  CRect rc;
  GetClientRect(&rc);
  dc.FillSolidRect(rc, RGB(255, 255, 255));
  // Without avatars to draw from, the square still shows the default face.
  const ImageList* faces = settings::g_faces && settings::g_faces->GetCount() > 0 ? settings::g_faces : &defaultFace_;
  if (faces->GetCount() > 0) {
    const int index = values_.face < 0 || values_.face >= faces->GetCount() ? 0 : values_.face;
    int w = 0, h = 0;
    faces->GetSize(index, w, h);
    faces->DrawAt(&dc, index, faceRect_.left + (faceRect_.Width() - w) / 2,
                  faceRect_.top + (faceRect_.Height() - h) / 2, TRUE);
  }
  int bw = 0, bh = 0;
  if (button_.GetSize(0, bw, bh))
    button_.DrawAt(&dc, 0, buttonRect_.left + (buttonRect_.Width() - bw) / 2,
                   buttonRect_.top + (buttonRect_.Height() - bh) / 2, FALSE);
  if (buttonHover_) {
    dc.Draw3dRect(buttonRect_, RGB(24, 88, 160), RGB(24, 88, 160));
    CRect inner = buttonRect_;
    inner.DeflateRect(1, 1);
    dc.Draw3dRect(inner, RGB(160, 208, 232), RGB(160, 208, 232));
  }
  link_.Draw(&dc);
}

void CUserInfoDlg::OnMouseMove(UINT flags, CPoint point) {
  CSettingPage::OnMouseMove(flags, point);
  const int over = link_.HitTest(point.x, point.y);
  if (over != link_.GetHover()) link_.SetHover(over);
  if (!LoggedIn()) return;
  const bool in = buttonRect_.PtInRect(point) != FALSE;
  if (in != buttonHover_) {
    buttonHover_ = in;
    InvalidateRect(&buttonRect_);
  }
}

void CUserInfoDlg::OnLButtonDown(UINT flags, CPoint point) {
  CSettingPage::OnLButtonDown(flags, point);
  if (link_.HitTest(point.x, point.y) == kMoreLink) {
    if (settings::IProfileServices* services = settings::ProfileServices()) services->OpenProfilePage();
    return;
  }
  if (!LoggedIn() || !buttonHover_) return;
  OpenPicker();
}

namespace {
// The picker keeps at least two rows of faces when it has to stop short.
constexpr int kMinPickerHeight = 120;
}  // namespace

void CUserInfoDlg::OpenPicker() {
  POINT drop{buttonRect_.left, buttonRect_.bottom + 1};
  if (!picker_) {
    picker_ = std::make_unique<CFaceViewCtrl>(settings::g_faces);
    picker_->Create(drop, 4, this);
    const int group = picker_->AddGroup("Zavi");
    // The pictures in the order of their files; the value is the list position.
    const int first[] = {0, 1, 2, 3, 10, 11, 12, 13, 4, 5, 6, 7, 14, 15, 16, 8, 9};
    for (int i : first) picker_->AddItem(group, i, nullptr, i);
    for (int i = 17; i < settings::g_face_count; ++i) picker_->AddItem(group, i, nullptr, i);
    picker_->Redraw();
  }
  ClientToScreen(&drop);
  CRect box;
  picker_->GetWindowRect(&box);
  const CRect work = GetWorkArea();
  if (drop.x + box.Width() >= work.right) drop.x -= box.Width();
  if (drop.y + box.Height() >= work.bottom) drop.y -= box.Height() + buttonRect_.Height();
  // It stops above the dialog's own buttons ("确定", "取消") and scrolls
  // instead of covering them.
  int height = box.Height();
  if (CWnd* top = GetTopLevelParent())
    if (CWnd* cancel = top->GetDlgItem(IDCANCEL)) {
      CRect buttons;
      cancel->GetWindowRect(&buttons);
      const int room = buttons.top - 4 - drop.y;
      if (drop.y < buttons.top && room < height) height = std::max(room, kMinPickerHeight);
    }
  picker_->MoveWindow(drop.x, drop.y, box.Width(), height);
  picker_->ShowWindow(SW_SHOW);
  picker_->SetFocus();
}

LRESULT CUserInfoDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_FACE_PICKED) {
    int value = 1;  // a click that hit no picture gives face 1
    if (picker_ && !picker_->GetItemValue(int(intptr_t(wParam)), int(lParam), value)) value = 1;
    values_.face = value;
    InvalidateRect(&faceRect_);
    SetFocus();
    return 0;
  }
  return CSettingPage::WindowProc(msg, wParam, lParam);
}

void CUserInfoDlg::DoDataExchange(CDataExchange* dx) {
  CSettingPage::DoDataExchange(dx);
  DDX_Text(dx, IDC_NICK, values_.nick);
  DDX_CBIndex(dx, IDC_SEX, values_.sex);
  DDX_Text(dx, IDC_AGE, values_.ageText);
  DDX_CBIndex(dx, IDC_PROVINCE, values_.provinceIndex);
  DDX_Check(dx, IDC_SEARCHED, values_.searched);
}

void CUserInfoDlg::OnNickChange() {
  if (restoring_) return;
  if (IsTextWithinLength(GetDlgItem(IDC_NICK), kMaxNickChars)) {
    UpdateData(TRUE);
    return;
  }
  const KeptSelection selection(GetDlgItem(IDC_NICK));
  Warn("昵称的长度不能超过20个字");
  restoring_ = true;
  UpdateData(FALSE);
  restoring_ = false;
  selection.Restore();
}

BOOL CUserInfoDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == IDC_NICK && HIWORD(wParam) == EN_CHANGE) {
    OnNickChange();
    return TRUE;
  }
  return CSettingPage::OnCommand(wParam, lParam);
}

void CUserInfoDlg::Show(const settings::ProfileValues& v, const settings::ProfileValues& shown) {
  values_ = v;
  shown_ = shown;
  restoring_ = true;
  UpdateData(FALSE);
  restoring_ = false;
  InvalidateRect(&faceRect_);
}

int CUserInfoDlg::ValidateAndSave() {
  if (!UpdateData(TRUE)) {
    Show(settings::ProfileFromRecord(g_user_record));
    return 1;
  }
  // The page may have been filled before the own vCard came: what the user
  // left as shown is the record's now, not the values read then.
  const settings::ProfileValues now = settings::ProfileFromRecord(g_user_record);
  const settings::ProfileValues values = settings::TakeChanged(values_, shown_, now);
  std::string refusal = settings::CheckProfile(values);
  if (refusal.empty()) {
    settings::OfflineServices offline;
    settings::IProfileServices* services = settings::ProfileServices();
    refusal = settings::SaveProfile(values, services ? *services : offline, g_user_record);
  }
  if (refusal.empty()) {
    // Saved (or nothing to save): the page shows the profile as it stands,
    // so that a later 确定 (another page refused this one) sees the
    // user's next change against it.
    Show(settings::ProfileFromRecord(g_user_record));
    return 0;
  }
  // Refused: the page shows the values it checked, the user's changes and
  // the record's values as they are now for the rest (an age that came
  // while it was open is refused as shown), and sees the user's next
  // change against the record's.
  Show(values, now);
  Warn(refusal);
  return 1;
}
