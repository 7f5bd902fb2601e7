// The login page the main window shows while nobody is logged in: the logo
// strip, the login form, the busy animation and the sign-up link.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/ui/Dialog.h"
#include "app/ui/ImageList.h"
#include "app/uikit/Links.h"

class CAutoLoginDB;
class CPasswordEdit;

// Control ids of the login form (template 129).
constexpr UINT IDD_LOGIN_FORM = 129;
constexpr int IDC_LOGIN_NUMBER = 1000;
constexpr int IDC_LOGIN_PASSWORD = 1001;
constexpr int IDC_LOGIN_REMEMBER = 1031;
constexpr int IDC_LOGIN_INVISIBLE = 1032;
constexpr int IDC_LOGIN_AUTO = 1036;
constexpr int IDC_LOGIN_STATUS = 4000;
constexpr int IDC_LOGIN_MODE = 1091;
constexpr int IDC_LOGIN_PROXY_HOST = 1094;
constexpr int IDC_LOGIN_PLAIN_NUMBER = 1095;
constexpr int IDC_LOGIN_PROXY_USER = 1097;
constexpr int IDC_LOGIN_PROXY_PASSWORD = 1099;
constexpr int IDC_LOGIN_PROXY_PORT = 1100;
constexpr int IDC_LOGIN_NETWORK = 2;
constexpr UINT kTimerLogin = 1000;
constexpr uint32_t kLoginTimeoutMs = 180000;
// Told when a login got no answer within kLoginTimeoutMs.
constexpr const char* kLoginTimeoutText = "登录超时，请确定网络是否连通";
constexpr int kSignUpLink = 4009;

// Deletes every character that is not '0'-'9'; true when any went.
bool StripNonDigits(std::string& text);

// Where the connection mode of the form goes, in this order: the attachment
// library, the voice capture and play managers, the XMPP client.
class ConnectionModeSink {
 public:
  virtual ~ConnectionModeSink() = default;
  virtual void AttachmentSetModel(int model) = 0;
  virtual void CaptureSetModel(int model) = 0;
  virtual void PlaySetModel(int model, int cap) = 0;
  virtual void XmppSetModel(int model, int cap) = 0;
  virtual void AttachmentSetProxy(const std::string& host, int port, const std::string& user,
                                  const std::string& password) = 0;
  virtual void CaptureSetProxy(const std::string& host, int port, const std::string& user,
                               const std::string& password) = 0;
  virtual void PlaySetProxy(const std::string& host, int port, const std::string& user,
                            const std::string& password) = 0;
  virtual void XmppSetProxy(const std::string& host, int port, const std::string& user,
                            const std::string& password) = 0;
};
void ApplyConnectionMode(int mode, const std::string& host, int port, const std::string& user,
                         const std::string& password, ConnectionModeSink& sink);

// The service's sign-up page, on the web site the settings name.
std::string SignUpPageUrl();

class CAttachmentManage;
class CNetCaptureManage;
class CNetPlayManage;

// The program's sink: the XMPP client takes the mode at once; the session's
// transfer and voice libraries, which are made at each login after the
// form chose, take the last mode chosen when they start (ApplyTo). UI
// thread only.
class ProgramConnectionMode : public ConnectionModeSink {
 public:
  void AttachmentSetModel(int model) override { attachment_.model = model; }
  void CaptureSetModel(int model) override { capture_.model = model; }
  void PlaySetModel(int model, int cap) override {
    play_.model = model;
    play_.cap = cap;
  }
  void XmppSetModel(int model, int cap) override;
  void AttachmentSetProxy(const std::string& host, int port, const std::string& user,
                          const std::string& password) override;
  void CaptureSetProxy(const std::string& host, int port, const std::string& user,
                       const std::string& password) override;
  void PlaySetProxy(const std::string& host, int port, const std::string& user,
                    const std::string& password) override;
  void XmppSetProxy(const std::string& host, int port, const std::string& user,
                    const std::string& password) override;

  // Gives the chosen mode to a session's libraries.
  void ApplyTo(CAttachmentManage& attachments, CNetCaptureManage& capture, CNetPlayManage& play) const;

 private:
  struct Proxy {
    bool set = false;
    std::string host, user, password;
    int port = 0;
  };
  struct Library {
    int model = 0;
    int cap = 1;
    Proxy proxy;
  };
  static void Keep(Proxy& proxy, const std::string& host, int port, const std::string& user,
                   const std::string& password);
  Library attachment_, capture_, play_;
};
ProgramConnectionMode& ProgramConnectionModeSink();

// What the form needs of the rest of the program (the main dialog and the
// libraries); the program's own form uses the real ones.
struct LoginFormHooks {
  std::function<int()> murState;
  std::function<void()> clearSession;  // ClearSession, Logout, Disconnect, UpdateTrayIcon
  std::function<int(const std::string& number, const std::string& password)> login;
  std::function<void()> showMainWindow;  // show when hidden, bring forward
  ConnectionModeSink* modeSink = nullptr;
  // Takes the number for this program before the login; false refuses it
  // (another program has it logged in), and the form stays as it is.
  std::function<bool(const std::string& number)> claimAccount;
};

class CLogginDlg : public CDialog {
  Q_OBJECT

 public:
  CLogginDlg();
  ~CLogginDlg() override;

  // Creates the form as a child of the page.
  BOOL CreateForm(CWnd* parent);
  void SetHooks(LoginFormHooks hooks) { hooks_ = std::move(hooks); }
  // The page's animation (started and stopped by the form).
  void SetAnimation(std::function<void(bool run)> animate) { animate_ = std::move(animate); }

  void LoadAccounts(CAutoLoginDB* list);
  void EnableControls(BOOL enable);
  // The form as after a login that ended: no attempt under way, no status,
  // no animation, the stored accounts again, the controls enabled.
  void ResetForm();
  // A login was started and has not ended yet (its button cancels it).
  bool LoginUnderWay() const { return loginUnderWay_; }
  void SetLoginUnderWay(bool underWay) { loginUnderWay_ = underWay; }
  void SetStatusText(const char* text);
  void FocusFirstEmpty();
  void ShowNetworkSettings(BOOL show);
  void OnOK() override;
  void OnCancel() override {}
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL PreTranslateMessage(MSG* msg) override;

  // Data.
  std::string m_strNumber, m_strPassword, m_strPlainNumber;
  int m_bRemember = 0, m_bAutoLogin = 0, m_bInvisible = 0;
  std::string m_strProxyHost, m_strProxyUser, m_strProxyPassword;
  int m_nProxyPort = 0;
  int m_nMode = 0;
  std::string StatusText() const;
  bool NetworkShown() const { return networkShown_; }

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnTimer(UINT_PTR id) override;
  void OnPaint() override;

 private:
  void OnNumberEdited();
  void OnPlainNumberEdited();
  void OnNumberChosen();
  // The stored password and boxes of number, or none when it is not stored.
  void TakeStoredState(const std::string& number);
  void OnAutoLoginClicked();
  void OnModeChosen();
  void CancelLogin();
  void OnLoginTimeout();
  // Writes the data to the controls without taking the edits as typing.
  void WriteBack();

  CAutoLoginDB* accounts_ = nullptr;
  LoginFormHooks hooks_;
  std::function<void(bool)> animate_;
  bool networkShown_ = false;
  bool writing_ = false;
  std::string lastPlain_;
  bool loginUnderWay_ = false;
};

class CLogoWnd : public CWnd {
  Q_OBJECT

 public:
  BOOL Create(const RECT& rect, CWnd* parent);
  using CWnd::Create;
  const ImageList* SetImageList(const ImageList* list);

 protected:
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

 private:
  const ImageList* images_ = nullptr;
};

class LoginWnd : public CWnd {
  Q_OBJECT

 public:
  LoginWnd();
  ~LoginWnd() override;

  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  using CWnd::Create;
  void FocusForm();
  void Layout();

  CLogginDlg& Form() { return form_; }
  CAnimateWnd& Animation() { return animation_; }

 protected:
  int OnCreate(CREATESTRUCT* cs) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
  void OnSize(UINT type, int cx, int cy) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  CAnimateWnd animation_;
  CLogginDlg form_;
  CHyperLinkWnd link_;
  CLogoWnd logo_;
  ImageList frames_, logoImages_, borderImages_;
};
