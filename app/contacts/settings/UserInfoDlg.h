// CUserInfoDlg, settings page 0 ("个人信息"): the own nickname, sex, age,
// province and whether the profile may be found by search. Its decisions
// are in ProfileSettings.h; the program's side (the XMPP client, the own
// vCard, the top panel) comes through settings::IProfileServices.
#pragma once

#include <memory>

#include "app/contacts/settings/ProfileSettings.h"
#include "app/contacts/settings/SettingPage.h"
#include "app/ui/ImageList.h"
#include "app/uikit/Links.h"

class CFaceViewCtrl;

class CUserInfoDlg : public CSettingPage {
 public:
  enum {
    IDD = 153,
    IDC_NUMBER = 1040,
    IDC_NICK = 1002,
    IDC_SEX = 1042,
    IDC_AGE = 1043,
    IDC_PROVINCE = 1044,
    IDC_SEARCHED = 1055,
  };
  static constexpr int kMaxNickChars = 20;

  explicit CUserInfoDlg(CWnd* parent = nullptr);
  static void RegisterTemplate();

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  int ValidateAndSave() override;
  // EN_CHANGE of the nickname: more than 20 characters are refused.
  void OnNickChange();
  const settings::ProfileValues& Values() const { return values_; }

  // The face button (logged in only): hover, and a click opening the picker.
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  CFaceViewCtrl* Picker() const { return picker_.get(); }
  const CRect& FaceRect() const { return faceRect_; }
  const CRect& FaceButtonRect() const { return buttonRect_; }
  CLinkList& Link() { return link_; }
  ~CUserInfoDlg() override;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnPaint() override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  bool LoggedIn() const;
  void OpenPicker();
  // The page shows v; shown is what it counts as not changed by the user
  // (v itself unless said otherwise).
  void Show(const settings::ProfileValues& v) { Show(v, v); }
  void Show(const settings::ProfileValues& v, const settings::ProfileValues& shown);

  static constexpr int kMoreLink = 1000;  // "更多信息"
  CLinkList link_;
  CRect faceRect_, buttonRect_;
  ImageList button_;
  // Face 0 of the Face folder, drawn when the page was given no avatars.
  ImageList defaultFace_;
  bool buttonHover_ = false;
  std::unique_ptr<CFaceViewCtrl> picker_;
  settings::ProfileValues values_;
  // What the page showed when it was filled, or last saved: a field that
  // still holds it was not changed by the user.
  settings::ProfileValues shown_;
  std::string number_;
  bool restoring_ = false;
};

namespace settings {
// The services the personal-information page uses (set by the program when
// it binds its client, and by tests); null: the page refuses to save.
void SetProfileServices(IProfileServices* services);
IProfileServices* ProfileServices();
// The 48-pixel avatars the page draws and offers (list positions are the
// face numbers), and the Face folder's picture count (face.ini COUNT).
void SetFaceList(ImageList* faces, int count);
}  // namespace settings
