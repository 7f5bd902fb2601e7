/*
 * Runs the contact search windows: two criteria forms, and a results list from which a hit can be
 * added as a contact. A form copies its controls into form_, a search:: function turns that into a
 * SearchOrder, and RunSearch is given the order with a SearchHost. Hits arrive one at a time
 * through FormatContactSearchResults. ProgramHost answers for the program's XMPP client, and its
 * SearchState (mode and stored criteria) is shared by the dialogs built on it. The adapters at the
 * end wrap one criteria and one results dialog for the shell and link them, so each can show the
 * other. SearchState::mode has to be set before the results window is created, because
 * OnInitDialog reads it.
 */
#include "app/contacts/search/SearchDlgs.h"
#include "app/session/Neighbours.h"

#include <algorithm>
#include <memory>

#include <QImage>
#include <QTimer>

#include "app/session/Globals.h"
#include "app/session/ShellHelpers.h"
#include "app/store/CommonHelpers.h"
#include "app/ui/Controls.h"
#include "app/ui/Services.h"
#include "app/ui/Skin.h"
#include "app/uikit/ListCtrl.h"
#include "app/uikit/TreeModel.h"
#include "xmpp/XMPPClient.h"

namespace {

constexpr DWORD kCheck = WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr DWORD kRadio = WS_TABSTOP | BS_AUTORADIOBUTTON;
constexpr DWORD kPush = WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kEdit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
constexpr UINT kWmHelp = 0x0053;

// The 34 provinces of the lists, in their order.
void FillProvinces(CComboBox* box, bool withOther) {
  // Callers pass the result of a dynamic_cast directly, so a missing combo box arrives here as
  // null.
  if (!box) return;
  box->ResetContent();
  // A null name ends the list. The combo has no CBS_SORT style, so an entry's index equals its
  // province index and can go straight into form_.provinceIndex. With 34 names they take 0 to 33,
  // and "其他" becomes 34.
  for (int i = 0; const char* name = ProvinceNameAt(i); ++i) box->AddString(name);
  if (withOther) box->AddString("其他");
}

void MakeBoldFont(CFont& font) { font.CreateFont(12, 6, 0, 0, 700, 0, 0, 0, 134, 0, 0, 0, 0, "宋体"); }

}  // namespace

// Image 0 is the caption icon, with black transparent. Image 1, when asked for, is the header's
// background strip, with magenta transparent. A caller that needs the images itself passes keep.
void SetExamineCaptionIcon(CDialogXP& dlg, bool withBar, ImageList* keep) {
  ImageList icons;
  icons.LoadTransparent(SkinFilePath("Propagandize\\Examine.bmp"), 0x000000);
  if (withBar) icons.LoadTransparent(SkinFilePath("Propagandize\\Bar_BG.bmp"), 0xFF00FF);
  dlg.SetCaptionIcon(icons);
  if (keep) *keep = icons;
}

void PlaceOver(CWnd& wnd, const RECT& where) {
  if (!wnd.m_hWnd) return;
  CRect now;
  wnd.GetWindowRect(&now);
  const CRect over(where), work = GetWorkArea();
  // Half the difference in size centres the window. Over a rectangle from 100 to 500, a window 300
  // wide gets left = 100 + (400 - 300) / 2 = 150. A wider window gives a negative half and sticks
  // out equally on both sides.
  int left = over.left + (over.Width() - now.Width()) / 2;
  int top = over.top + (over.Height() - now.Height()) / 2;
  // Keeps the window inside the work area. If the work area ends at 1920, a 300 wide window meant
  // for 1750 moves to 1620. The max is applied last, so a window larger than the work area keeps
  // its left and top edges in view.
  left = std::max<int>(work.left, std::min<int>(left, work.right - now.Width()));
  top = std::max<int>(work.top, std::min<int>(top, work.bottom - now.Height()));
  // The zero width and height are ignored because of SWP_NOSIZE. The move changes neither stacking
  // nor activation; bringing the window forward is left to the code that shows it.
  wnd.SetWindowPos(static_cast<const CWnd*>(nullptr), left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ShowFindPicture(CDialog& dlg, int pictureId, int frameId, const char* pictureName) {
  auto* place = dynamic_cast<CStatic*>(dlg.GetDlgItem(pictureId));
  if (!place) return;
  RECT rc;
  place->GetWindowRect(&rc);
  // GetWindowRect answers in screen coordinates, while MoveWindow below takes the dialog's client
  // coordinates.
  dlg.ScreenToClient(&rc);
  // The group box is fitted round the picture: 2 pixels out on the left, 7 on top for the caption
  // line, and 1 on the right and bottom (-2 + 3 and -7 + 8). It is moved before the bitmap is
  // loaded, so it sits there even when there is no picture.
  if (CWnd* frame = dlg.GetDlgItem(frameId))
    frame->MoveWindow(rc.left - 2, rc.top - 7, rc.right - rc.left + 3, rc.bottom - rc.top + 8, FALSE);
  const QImage picture = LoadSkinBitmap(pictureName, 1);
  if (picture.isNull()) {
    place->ShowWindow(SW_HIDE);
    return;
  }
  // The bitmap is stretched to the control's size in pixels without keeping its proportions.
  place->SetBitmap(picture.scaled(rc.right - rc.left, rc.bottom - rc.top, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  place->ShowWindow(SW_SHOW);
  // The frame overlaps the picture's area, so the picture is raised above it.
  place->BringWindowToTop();
}

namespace {

void Box(CWnd* owner, const char* text, bool warning) {
  ShowMessageBox(owner, text, "Zavi", MB_OK | (warning ? MB_ICONWARNING : 0));
}

// The criteria controls both search dialogs share (same ids but the
// province list's), moved to and from the form.
constexpr int kUseNick = 1064, kNick = 1057, kUseSex = 1065, kMale = 1058, kFemale = 1059, kUseAge = 1066,
              kAgeFrom = 1060, kAgeTo = 1061, kUseRegion = 1067;

// A template because the two dialogs have different form types; it needs just the same field names
// in both. It sets values and leaves enabling to EnableCriteria. The province list must be filled
// beforehand, or there is no entry for SetCurSel to select.
template <class Form>
void WriteCriteria(CDialog& dlg, const Form& f, int provinceId) {
  dlg.CheckDlgButton(kUseNick, f.useNick);
  dlg.SetDlgItemText(kNick, f.nick);
  dlg.CheckDlgButton(kUseSex, f.useSex);
  dlg.CheckDlgButton(kMale, f.sexRadio == 0);
  dlg.CheckDlgButton(kFemale, f.sexRadio == 1);
  dlg.CheckDlgButton(kUseAge, f.useAge);
  dlg.SetDlgItemText(kAgeFrom, f.ageFrom);
  dlg.SetDlgItemText(kAgeTo, f.ageTo);
  dlg.CheckDlgButton(kUseRegion, f.useRegion);
  if (auto* box = dynamic_cast<CComboBox*>(dlg.GetDlgItem(provinceId))) box->SetCurSel(f.provinceIndex);
}

template <class Form>
void ReadCriteria(CDialog& dlg, Form& f, int provinceId) {
  f.useNick = dlg.IsDlgButtonChecked(kUseNick) != 0;
  f.nick = dlg.GetDlgItemTextString(kNick);
  f.useSex = dlg.IsDlgButtonChecked(kUseSex) != 0;
  // With neither radio button checked this reads as 0, the same as male. Whether sex counts at all
  // is held separately in useSex.
  f.sexRadio = dlg.IsDlgButtonChecked(kFemale) ? 1 : 0;
  f.useAge = dlg.IsDlgButtonChecked(kUseAge) != 0;
  f.ageFrom = dlg.GetDlgItemTextString(kAgeFrom);
  f.ageTo = dlg.GetDlgItemTextString(kAgeTo);
  f.useRegion = dlg.IsDlgButtonChecked(kUseRegion) != 0;
  // GetCurSel gives -1 when no province is selected, and the form then carries that -1. Without
  // the combo box the form keeps its earlier index.
  if (auto* box = dynamic_cast<CComboBox*>(dlg.GetDlgItem(provinceId))) f.provinceIndex = box->GetCurSel();
}

// Works from the form and not from the check boxes, so a caller reacting to a click must run
// ReadControls first. A toLabelId of 0 means the dialog has no label to grey along with the ages.
template <class Form>
void EnableCriteria(CDialog& dlg, const Form& f, int provinceId, int toLabelId) {
  auto enable = [&](int id, bool on) {
    if (CWnd* w = dlg.GetDlgItem(id)) w->EnableWindow(on);
  };
  enable(kNick, f.useNick);
  enable(kMale, f.useSex);
  enable(kFemale, f.useSex);
  enable(kAgeFrom, f.useAge);
  enable(kAgeTo, f.useAge);
  if (toLabelId) enable(toLabelId, f.useAge);
  enable(provinceId, f.useRegion);
}

// The search windows are made once and shown again for each search. A
// hidden window keeps its place among the desktop's windows: below the
// main window once that has come forward (a session's end brings it
// forward). Shown again, one comes to the front with the keys, as a window
// made anew does.
// The window is told it is shown before it is mapped, and a window system
// maps a window where it lay: it is raised once it is up.
void ComeToFront(CWnd& wnd) {
  // A zero timer runs once control is back in the event loop, after the show has finished. Passing
  // wnd as the context cancels the call if the window is destroyed first, and visibility is tested
  // again because the window may have been hidden meanwhile.
  QTimer::singleShot(0, &wnd, [&wnd] {
    if (wnd.IsWindowVisible()) wnd.BringWindowToTop();
  });
}

}  // namespace

// ---- the program's host ----

namespace {

// The SearchHost behind the program's own windows. It forwards to the global XMPP client and shell
// functions and owns the one SearchState they share, so the search logic itself needs no access to
// those globals.
class ProgramHost : public search::SearchHost {
 public:
  search::SearchState& State() override { return state_; }
  int Search(const search::SearchCriteria& c) override {
    return g_xmpp_client.Search(c.nick.c_str(), c.sex, c.ageFrom, c.ageTo, c.region);
  }
  int RequestVcard(const std::string& jid) override { return g_xmpp_client.GetRoster()->GetVcard(jid.c_str()); }
  bool LoggedIn() override { return g_xmpp_client.GetMurState() == eLoggedIn; }
  bool IsServiceMember(const std::string& jid) override {
    // Find answers an index, so 0 is already a hit. The community list is asked first, and a jid
    // not in it is still tested by the global function. The leading :: is needed there, since the
    // plain name would find this member.
    if (g_xmpp_client.GetCommunity()->Find(jid.c_str()) >= 0) return true;
    return ::IsServiceMember(CJabberID(jid.c_str())) != 0;
  }
  void AddContact(const std::string& jid, const std::string& hint, int source) override {
    ::AddContact(jid.c_str(), hint.c_str(), source);
  }

 private:
  search::SearchState state_;
};

}  // namespace

search::SearchHost& ProgramSearchHost() {
  // Built at the first call and kept until the program ends, so references held by the dialogs
  // stay valid and both adapters work on the same state.
  static ProgramHost host;
  return host;
}

// Each dialog constructor calls this, so the templates exist before a window is created from them.
// The flag makes later calls return at once.
void RegisterSearchTemplates() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterKitControlClasses();
  CSearchContact::RegisterTemplate();
  CSearchDlg::RegisterTemplate();
  CSearchResultDlg::RegisterTemplate();
}

// ---- CSearchContact ----

void CSearchContact::RegisterTemplate() {
  DialogTemplate t;
  t.id = IDD;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER;
  t.cx = 310;
  t.cy = 215;
  t.caption = "查找";
  // The number row and the criteria rows occupy the same area inside the frame; ShowKind shows one
  // set and hides the other. WS_GROUP on "精确查找" and on "男" starts two separate radio groups, so
  // choosing a sex does not clear the kind of search.
  t.items = {
      {"STATIC", "", IDC_PICTURE, 12, 26, 88, 160, SS_LEFT},
      {"BUTTON", "", IDC_PICTURE_FRAME, 10, 19, 91, 168, BS_GROUPBOX},
      {"STATIC", "您可以通过以下方式查找：", IDC_HEADLINE, 112, 22, 180, 10, SS_LEFT},
      {"BUTTON", "精确查找", IDC_BY_NUMBER, 124, 38, 80, 10, kRadio | WS_GROUP},
      {"BUTTON", "按类别查找在线联系人", IDC_BY_CRITERIA, 124, 52, 120, 10, kRadio},
      {"BUTTON", " 查找条件", IDC_FRAME, 112, 68, 188, 116, BS_GROUPBOX},
      {"STATIC", "对方号码：", IDC_NUMBER_LABEL, 124, 88, 44, 10, SS_LEFT},
      {"EDIT", "", IDC_NUMBER, 170, 86, 110, 13, kEdit},
      {"BUTTON", "昵称：", IDC_USE_NICK, 124, 86, 42, 10, kCheck},
      {"EDIT", "", IDC_NICK, 170, 84, 110, 13, kEdit},
      {"BUTTON", "性别：", IDC_USE_SEX, 124, 108, 42, 10, kCheck},
      {"BUTTON", "男", IDC_MALE, 170, 108, 30, 10, kRadio | WS_GROUP},
      {"BUTTON", "女", IDC_FEMALE, 206, 108, 30, 10, kRadio},
      {"BUTTON", "年龄：", IDC_USE_AGE, 124, 130, 42, 10, kCheck},
      {"EDIT", "", IDC_AGE_FROM, 170, 128, 30, 13, kEdit | ES_NUMBER},
      {"STATIC", "到", IDC_AGE_TO_LABEL, 206, 130, 12, 10, SS_LEFT},
      {"EDIT", "", IDC_AGE_TO, 222, 128, 30, 13, kEdit | ES_NUMBER},
      {"BUTTON", "省份：", IDC_USE_REGION, 124, 152, 42, 10, kCheck},
      {"COMBOBOX", "", IDC_PROVINCE, 170, 150, 82, 14, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST},
      {"BUTTON", "查找", IDOK, 192, 192, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON},
      {"BUTTON", "取消", IDCANCEL, 250, 192, 50, 14, kPush},
  };
  RegisterDialogTemplate(t);
}

CSearchContact::CSearchContact(search::SearchHost& host, CWnd* parent) : CDialogXP(IDD, parent), host_(host) {
  RegisterSearchTemplates();
  m_strTitle = "查找";
  SetFrameStyle(TRUE, FALSE, FALSE, FALSE, FALSE);
  SetResizable(FALSE);
  MakeBoldFont(bold_);
  SetExamineCaptionIcon(*this);
  ResetCriteria();
}

CSearchContact::~CSearchContact() = default;

// Replaces the form only. Controls already on screen keep their contents until WriteControls runs,
// which OnInitDialog does for a new window.
void CSearchContact::ResetCriteria() { form_ = search::ContactForm(); }

void CSearchContact::OnShowWindow(BOOL show, UINT status) {
  CDialogXP::OnShowWindow(show, status);
  if (show) ComeToFront(*this);
}

BOOL CSearchContact::OnInitDialog() {
  CDialogXP::OnInitDialog();
  for (int id : {int(IDC_HEADLINE), int(IDC_FRAME)})
    if (CWnd* w = GetDlgItem(id)) w->SetFont(&bold_);
  ShowFindPicture(*this, IDC_PICTURE, IDC_PICTURE_FRAME);
  // The list is filled before WriteControls, which selects an entry in it. The last argument adds
  // "其他" here; CSearchDlg leaves it out.
  FillProvinces(dynamic_cast<CComboBox*>(GetDlgItem(IDC_PROVINCE)), true);
  if (auto* e = dynamic_cast<CEdit*>(GetDlgItem(IDC_NUMBER))) e->SetLimitText(64);
  WriteControls();
  ShowKind();
  if (CWnd* ok = GetDlgItem(IDOK)) ok->SetFocus();
  // FALSE tells the dialog manager that the focus has been set here; TRUE would let it choose the
  // first control instead.
  return FALSE;
}

// Moves form_ to the controls. writing_ is raised because setting an edit's text can raise
// EN_CHANGE, which OnEditChange would take for typing. The prev copies are renewed with the texts,
// so a later refused edit falls back to what was written here.
void CSearchContact::WriteControls() {
  writing_ = true;
  CheckDlgButton(IDC_BY_NUMBER, form_.kind == 0);
  CheckDlgButton(IDC_BY_CRITERIA, form_.kind == 1);
  SetDlgItemText(IDC_NUMBER, form_.number);
  WriteCriteria(*this, form_, IDC_PROVINCE);
  prevNick_ = form_.nick;
  prevNumber_ = form_.number;
  prevFrom_ = form_.ageFrom;
  prevTo_ = form_.ageTo;
  writing_ = false;
  ApplyEnabling();
}

void CSearchContact::ReadControls() {
  // Without a window there is nothing to read, and form_ keeps its values.
  if (!m_hWnd) return;
  form_.kind = IsDlgButtonChecked(IDC_BY_NUMBER) ? 0 : 1;
  form_.number = GetDlgItemTextString(IDC_NUMBER);
  ReadCriteria(*this, form_, IDC_PROVINCE);
}

void CSearchContact::ShowKind() {
  const bool criteria = form_.kind == 1;
  for (int id : {IDC_USE_NICK, IDC_NICK, IDC_USE_SEX, IDC_MALE, IDC_FEMALE, IDC_USE_AGE, IDC_AGE_FROM,
                 IDC_AGE_TO_LABEL, IDC_AGE_TO, IDC_USE_REGION, IDC_PROVINCE})
    if (CWnd* w = GetDlgItem(id)) w->ShowWindow(criteria ? SW_SHOW : SW_HIDE);
  for (int id : {IDC_NUMBER_LABEL, IDC_NUMBER})
    if (CWnd* w = GetDlgItem(id)) w->ShowWindow(criteria ? SW_HIDE : SW_SHOW);
}

void CSearchContact::ApplyEnabling() { EnableCriteria(*this, form_, IDC_PROVINCE, IDC_AGE_TO_LABEL); }

void CSearchContact::Warn(const char* text, bool warning) { Box(this, text, warning); }

// Checks an edit after the change has happened. An accepted text becomes the new fallback in prev;
// a refused one is replaced by prev; otherwise the cleaned text from the verdict is put in. In
// each case prev and form_ end up matching the field.
void CSearchContact::OnEditChange(int id) {
  if (writing_) return;
  std::string text = GetDlgItemTextString(id);
  search::EditVerdict v;
  std::string* prev = nullptr;
  switch (id) {
    case IDC_NICK: v = search::CheckNick(text); prev = &prevNick_; break;
    case IDC_NUMBER: v = search::CheckNumber(text); prev = &prevNumber_; break;
    case IDC_AGE_FROM: v = search::CheckAge(text, false); prev = &prevFrom_; break;
    case IDC_AGE_TO: v = search::CheckAge(text, true); prev = &prevTo_; break;
    default: return;
  }
  if (v.kind == search::EditVerdict::kKeep) {
    *prev = text;
    ReadControls();
    return;
  }
  // Taken before the message box and before the text is replaced, since setting an edit's text
  // loses its caret position.
  const KeptSelection selection(GetDlgItem(id));
  if (v.message) Warn(v.message, v.warning);
  writing_ = true;
  const bool restore = v.kind == search::EditVerdict::kRestore;
  // If prev is "ab" and a change to "abc" gets kRestore, back is "ab" and the field returns to it.
  // With the other verdict back is v.text, which then becomes the new prev.
  const std::string& back = restore ? *prev : v.text;
  SetDlgItemText(id, back);
  // The text before the change comes back with the selection it had; a
  // cleaned text leaves the caret at its end.
  if (restore) selection.Restore();
  else if (auto* e = dynamic_cast<CEdit*>(GetDlgItem(id))) e->SetSel(int(back.size()), int(back.size()));
  writing_ = false;
  *prev = back;
  // The EN_CHANGE raised while writing_ was set has been ignored, so the corrected text must be
  // read into form_ here.
  ReadControls();
}

BOOL CSearchContact::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  if (code == EN_CHANGE) {
    OnEditChange(id);
    return TRUE;
  }
  // The ages are matched when a field is left and not on each keystroke: typing 25 passes through
  // 2, which would otherwise be compared with the other age. The last argument of SyncAges tells
  // which field was left, and WriteControls shows the result and renews the fallback texts.
  if (code == EN_KILLFOCUS && (id == IDC_AGE_FROM || id == IDC_AGE_TO)) {
    ReadControls();
    search::SyncAges(form_.ageFrom, form_.ageTo, id == IDC_AGE_TO);
    WriteControls();
    return TRUE;
  }
  if (code == BN_CLICKED) {
    switch (id) {
      case IDC_BY_NUMBER:
      case IDC_BY_CRITERIA:
        // Both buttons are set by hand, so exactly one is checked when ReadControls looks, however
        // the click arrived.
        CheckDlgButton(IDC_BY_NUMBER, id == IDC_BY_NUMBER);
        CheckDlgButton(IDC_BY_CRITERIA, id == IDC_BY_CRITERIA);
        ReadControls();
        ShowKind();
        return TRUE;
      case IDC_MALE:
      case IDC_FEMALE:
        CheckDlgButton(IDC_MALE, id == IDC_MALE);
        CheckDlgButton(IDC_FEMALE, id == IDC_FEMALE);
        ReadControls();
        return TRUE;
      case IDC_USE_NICK:
      case IDC_USE_SEX:
      case IDC_USE_AGE:
      case IDC_USE_REGION: {
        // ApplyEnabling works from form_, so the new tick has to be read first. The focus moves
        // after that, because a disabled control cannot take it, and only when the box was ticked
        // rather than cleared.
        ReadControls();
        ApplyEnabling();
        const int focus = id == IDC_USE_NICK ? IDC_NICK : id == IDC_USE_SEX ? IDC_MALE
                          : id == IDC_USE_AGE ? IDC_AGE_FROM : IDC_PROVINCE;
        if (IsDlgButtonChecked(id))
          if (CWnd* w = GetDlgItem(focus)) w->SetFocus();
        return TRUE;
      }
      default:
        break;
    }
  }
  // A command with this id is swallowed and does not reach the base class.
  if (id == kWmHelp) return TRUE;
  return CDialogXP::OnCommand(wParam, lParam);
}

// Reads the form, builds the order and runs it. Either refusal returns before the base class is
// called, which leaves the dialog open.
void CSearchContact::OnOK() {
  ReadControls();
  search::SearchOrder order = search::ContactSearch(form_);
  if (order.error) {
    Warn(order.error, true);
    return;
  }
  // Refused offline: the dialog stays with what was typed.
  if (const char* refusal = search::RunSearch(host_, order, true)) {
    Warn(refusal, true);
    return;
  }
  // Opened by the results' "上一步", nobody waits for this dialog: the
  // results come back in its place, empty, for the answers (which are
  // read after this returns).
  if (results_ && !IsModalRunning() && m_hWnd) {
    // The position is taken while this dialog is still up. ShowAt comes before ClearResults
    // because it may have to create the window, and the clearing needs the list control to exist.
    RECT rc;
    GetWindowRect(&rc);
    results_->ShowAt(rc);
    results_->ClearResults();
  }
  // After an order of kind 0 the form is emptied. Other orders leave the criteria in place for the
  // next search.
  if (order.kind == 0) Reset();
  CDialogXP::OnOK();
}

void CSearchContact::OnCancel() {
  Reset();
  CDialogXP::OnCancel();
}

// Empties the texts of ticked criteria, then removes the ticks. A nickname whose box is not ticked
// stays in its field, and the chosen sex, province and kind stay too.
void CSearchContact::Reset() {
  form_.number.clear();
  if (form_.useNick) form_.nick.clear();
  if (form_.useAge) form_.ageFrom.clear(), form_.ageTo.clear();
  form_.useNick = form_.useSex = form_.useAge = form_.useRegion = false;
  search::SearchState& state = host_.State();
  // The shared criteria go back to their defaults except for the number, which is carried over.
  // The number typed in the form is cleared separately above.
  std::string number = state.criteria.number;
  state.criteria = search::SearchCriteria();
  state.criteria.number = number;
  if (m_hWnd) WriteControls();
}


// ---- CSearchDlg ----

void CSearchDlg::RegisterTemplate() {
  DialogTemplate t;
  t.id = IDD;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER;
  t.cx = 186;
  t.cy = 122;
  t.caption = "搜索联系人";
  // The criteria controls have the same ids as in CSearchContact, which lets both dialogs use
  // WriteCriteria and ReadCriteria; the province id is passed separately. The "到" label has id -1
  // and cannot be looked up, so ApplyEnabling passes 0 for it.
  t.items = {
      {"BUTTON", "昵称：", IDC_USE_NICK, 12, 24, 42, 10, kCheck},
      {"EDIT", "", IDC_NICK, 58, 22, 116, 13, kEdit},
      {"BUTTON", "性别：", IDC_USE_SEX, 12, 44, 42, 10, kCheck},
      {"BUTTON", "男", IDC_MALE, 58, 44, 30, 10, kRadio | WS_GROUP},
      {"BUTTON", "女", IDC_FEMALE, 94, 44, 30, 10, kRadio},
      {"BUTTON", "年龄：", IDC_USE_AGE, 12, 64, 42, 10, kCheck},
      {"EDIT", "", IDC_AGE_FROM, 58, 62, 30, 13, kEdit | ES_NUMBER},
      {"STATIC", "到", -1, 94, 64, 12, 10, SS_LEFT},
      {"EDIT", "", IDC_AGE_TO, 110, 62, 30, 13, kEdit | ES_NUMBER},
      {"BUTTON", "省份：", IDC_USE_REGION, 12, 84, 42, 10, kCheck},
      {"COMBOBOX", "", IDC_PROVINCE, 58, 82, 82, 14, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST},
      {"BUTTON", "查找", IDOK, 70, 102, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON},
      {"BUTTON", "取消", IDCANCEL, 126, 102, 50, 14, kPush},
  };
  RegisterDialogTemplate(t);
}

CSearchDlg::CSearchDlg(search::SearchHost& host, CWnd* parent) : CDialogXP(IDD, parent), host_(host) {
  RegisterSearchTemplates();
  m_strTitle = "搜索联系人";
  SetFrameStyle(TRUE, FALSE, FALSE, FALSE, FALSE);
  SetResizable(FALSE);
}

BOOL CSearchDlg::OnInitDialog() {
  CDialogXP::OnInitDialog();
  FillProvinces(dynamic_cast<CComboBox*>(GetDlgItem(IDC_PROVINCE)), false);
  WriteControls();
  return TRUE;
}

// Only the nickname has a fallback text here, since it is the one field OnCommand checks while it
// is typed.
void CSearchDlg::WriteControls() {
  writing_ = true;
  WriteCriteria(*this, form_, IDC_PROVINCE);
  prevNick_ = form_.nick;
  writing_ = false;
  ApplyEnabling();
}

void CSearchDlg::ReadControls() {
  if (m_hWnd) ReadCriteria(*this, form_, IDC_PROVINCE);
}

void CSearchDlg::ApplyEnabling() { EnableCriteria(*this, form_, IDC_PROVINCE, 0); }

BOOL CSearchDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  // Here any verdict but kKeep puts the previous nickname back; the cleaned text of a verdict is
  // not used as in CSearchContact. Changes made under writing_ pass on to the base class.
  if (code == EN_CHANGE && id == IDC_NICK && !writing_) {
    search::EditVerdict v = search::CheckNick(GetDlgItemTextString(IDC_NICK));
    if (v.kind != search::EditVerdict::kKeep) {
      const KeptSelection selection(GetDlgItem(IDC_NICK));
      Box(this, v.message, v.warning);
      writing_ = true;
      SetDlgItemText(IDC_NICK, prevNick_);
      selection.Restore();
      writing_ = false;
    }
    // Read from the control and not from the text checked above, so it is right in both cases: the
    // accepted text, or the previous one just put back.
    prevNick_ = GetDlgItemTextString(IDC_NICK);
    ReadControls();
    return TRUE;
  }
  if (code == BN_CLICKED) {
    switch (id) {
      case IDC_MALE:
      case IDC_FEMALE:
        CheckDlgButton(IDC_MALE, id == IDC_MALE);
        CheckDlgButton(IDC_FEMALE, id == IDC_FEMALE);
        ReadControls();
        return TRUE;
      case IDC_USE_NICK:
      case IDC_USE_SEX:
      case IDC_USE_AGE:
      case IDC_USE_REGION:
        ReadControls();
        ApplyEnabling();
        return TRUE;
      default:
        break;
    }
  }
  return CDialogXP::OnCommand(wParam, lParam);
}

void CSearchDlg::OnOK() {
  ReadControls();
  search::SearchOrder order = search::CriteriaSearch(form_);
  if (order.error) {
    Box(this, order.error, true);
    return;
  }
  if (const char* refusal = search::RunSearch(host_, order, false)) {
    Box(this, refusal, true);
    return;
  }
  // Open may create the window, so it comes before ClearResults, which then removes the rows of an
  // earlier search. Unlike CSearchContact, this dialog does not pass its own position on.
  if (results_) {
    results_->Open();
    results_->ClearResults();
  }
  CDialogXP::OnOK();
}

// ---- CSearchResultDlg ----

void CSearchResultDlg::RegisterTemplate() {
  DialogTemplate t;
  t.id = IDD;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER;
  t.cx = 310;
  t.cy = 215;
  t.caption = "查找结果";
  // IDOK and IDCANCEL are 1 by 1 buttons that OnInitDialog hides. The "取消" the user sees is
  // IDC_CLOSE, which empties the list before it cancels.
  t.items = {
      {"STATIC", "", IDC_PICTURE, 12, 26, 88, 160, SS_LEFT},
      {"BUTTON", "", IDC_PICTURE_FRAME, 10, 19, 91, 168, BS_GROUPBOX},
      {"STATIC", "查找结果", IDC_HEADLINE, 112, 22, 180, 10, SS_LEFT},
      {"SysListView32", "", IDC_LIST, 112, 36, 188, 148, WS_TABSTOP | WS_BORDER | LVS_REPORT},
      {"BUTTON", "上一步", IDC_BACK, 112, 192, 44, 14, kPush},
      {"BUTTON", "继续查找", IDC_AGAIN, 160, 192, 44, 14, kPush},
      {"BUTTON", "添加好友", IDC_ADD, 208, 192, 44, 14, kPush},
      {"BUTTON", "取消", IDC_CLOSE, 256, 192, 44, 14, kPush},
      {"BUTTON", "OK", IDOK, 0, 0, 1, 1, kPush},
      {"BUTTON", "Cancel", IDCANCEL, 0, 0, 1, 1, kPush},
  };
  RegisterDialogTemplate(t);
}

CSearchResultDlg::CSearchResultDlg(search::SearchHost& host, CWnd* parent) : CDialogXP(IDD, parent), host_(host) {
  RegisterSearchTemplates();
  m_strTitle = "查找结果";
  SetFrameStyle(TRUE, FALSE, FALSE, FALSE, FALSE);
  SetResizable(FALSE);
  MakeBoldFont(bold_);
  SetExamineCaptionIcon(*this);
}

CSearchResultDlg::~CSearchResultDlg() = default;

// Null when the list control is not there; callers test for it.
CListCtrl* CSearchResultDlg::List() { return dynamic_cast<CListCtrl*>(GetDlgItem(IDC_LIST)); }

BOOL CSearchResultDlg::OnInitDialog() {
  CDialogXP::OnInitDialog();
  for (int id : {int(IDOK), int(IDCANCEL)})
    if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
  ShowFindPicture(*this, IDC_PICTURE, IDC_PICTURE_FRAME);
  if (CWnd* w = GetDlgItem(IDC_HEADLINE)) w->SetFont(&bold_);
  if (CListCtrl* list = List()) {
    list->SetExtendedStyle(list->GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    const struct {
      const char* heading;
      int width;
    } columns[] = {{"Zavi号", 70}, {"昵称", 96}, {"性别", 40}, {"年龄", 40}, {"省份", 56}};
    // The columns must stay in the order of the cells from search::ResultRow, because cell c is
    // written to column c. The count of 5 is fixed here, so a new column needs both changed.
    for (int i = 0; i < 5; ++i) list->InsertColumn(i, columns[i].heading, LVCFMT_LEFT, columns[i].width);
  }
  // Read once, when the window is created. "上一步" is enabled for modes 0 and 1, and mode -1 starts
  // by repeating the stored search.
  const int mode = host_.State().mode;
  if (CWnd* back = GetDlgItem(IDC_BACK)) back->EnableWindow(mode == 0 || mode == 1);
  // jids_ and hints_ belong to the object and can outlive a window, so they are emptied to match
  // the new, empty list.
  ClearResults();
  if (mode == -1) OnSearchAgain();
  return TRUE;
}

void CSearchResultDlg::Open() {
  if (!m_hWnd) Create(IDD, nullptr);
  ShowWindow(SW_SHOW);
}

void CSearchResultDlg::ShowAt(const RECT& where) {
  if (!m_hWnd) Create(IDD, nullptr);
  // Placed before it is shown, so it does not appear elsewhere first and then jump.
  PlaceOver(*this, where);
  ShowWindow(SW_SHOW);
}

bool CSearchResultDlg::IsVisible() { return m_hWnd && IsWindowVisible(); }

// The rows and the two vectors are cleared together because a row number is used as the index into
// both. With no rows there is nothing to add, and "继续查找" stays off until the first hit arrives.
void CSearchResultDlg::ClearResults() {
  jids_.clear();
  hints_.clear();
  if (CListCtrl* list = List()) list->DeleteAllItems();
  for (int id : {int(IDC_AGAIN), int(IDC_ADD)})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(FALSE);
}

void CSearchResultDlg::FormatContactSearchResults(const VcardInfo& hit) {
  CListCtrl* list = List();
  if (!list) return;
  std::vector<std::string> row = search::ResultRow(hit.jid, hit.nick, hit.sex, hit.age, hit.region);
  // Inserting at the end keeps row n in step with jids_[n] and hints_[n]: the third hit becomes
  // row 2 and index 2. Sorting the list or removing a single row would break this. Without a list
  // the method has already returned, so neither side grows.
  int index = list->InsertItem(list->GetItemCount(), row[0].c_str());
  for (int c = 1; c < int(row.size()); ++c) list->SetItemText(index, c, row[c].c_str());
  jids_.push_back(hit.jid);
  hints_.push_back(hit.subscribeHint);
  if (CWnd* again = GetDlgItem(IDC_AGAIN)) again->EnableWindow(TRUE);
}

void CSearchResultDlg::UpdateAddButton() {
  CListCtrl* list = List();
  if (CWnd* add = GetDlgItem(IDC_ADD)) add->EnableWindow(list && list->GetSelectedCount() > 0);
}

void CSearchResultDlg::OnSearchAgain() {
  ClearResults();
  if (const char* refusal = search::SearchAgain(host_)) Box(this, refusal, true);
  UpdateAddButton();
}

void CSearchResultDlg::OnAddFriend() {
  // The add dialog hides the results when it takes their place and shows
  // them where it stood when it closes; a flow that ends without one (an
  // add dialog already open comes forward instead) leaves them as they are.
  CListCtrl* list = List();
  // Gives the first selected row, or -1 without a selection or a list. The -1 is passed on as it
  // is, and AddFriend may answer with a refusal text.
  const int row = list ? list->GetNextItem(-1, LVNI_SELECTED) : -1;
  if (const char* refusal = search::AddFriend(host_, row, jids_, hints_)) Box(this, refusal, true);
}

// Puts the criteria dialog where this window stands, creating it if needed, then closes this one.
// The rectangle is read before the window is hidden. When not logged in the criteria dialog stays
// hidden, but the results still close.
void CSearchResultDlg::OnBack() {
  if (criteria_) {
    if (!criteria_->m_hWnd) criteria_->Create(CSearchContact::IDD, nullptr);
    RECT rc;
    GetWindowRect(&rc);
    PlaceOver(*criteria_, rc);
    if (host_.LoggedIn()) criteria_->ShowWindow(SW_SHOW);
  }
  // EndDialog ends the loop of a modal run; the hide below also covers a window opened without one
  // through Open or ShowAt.
  EndDialog(IDCANCEL);
  ShowWindow(SW_HIDE);
}

BOOL CSearchResultDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == BN_CLICKED) {
    switch (LOWORD(wParam)) {
      case IDC_AGAIN: OnSearchAgain(); return TRUE;
      case IDC_ADD: OnAddFriend(); return TRUE;
      case IDC_BACK: OnBack(); return TRUE;
      case IDC_CLOSE:
        ClearResults();
        OnCancel();
        return TRUE;
      default:
        break;
    }
  }
  return CDialogXP::OnCommand(wParam, lParam);
}

void CSearchResultDlg::OnActivate(UINT state, CWnd* other, BOOL minimized) {
  CDialogXP::OnActivate(state, other, minimized);
  // Activated by the keyboard or a click: the chosen row keeps the keys.
  CListCtrl* list = List();
  if (state != WA_INACTIVE && list && list->GetSelectedCount() > 0) list->SetFocus();
}

void CSearchResultDlg::OnShowWindow(BOOL show, UINT status) {
  CDialogXP::OnShowWindow(show, status);
  if (show) ComeToFront(*this);
}

BOOL CSearchResultDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  // LVN_ITEMCHANGED covers selections made with the keyboard, which send no click. The base class
  // still receives the notification.
  if (hdr && hdr->idFrom == IDC_LIST && (hdr->code == NM_CLICK || hdr->code == NM_RCLICK || hdr->code == LVN_ITEMCHANGED))
    UpdateAddButton();
  return CDialogXP::OnNotify(wParam, lParam, result);
}


// ---- the shell's interfaces ----

namespace {

// The main window's two search dialogs know each other: the results'
// "上一步" shows the criteria, whose search shows the results again.
CSearchContact* g_program_criteria = nullptr;
CSearchResultDlg* g_program_results = nullptr;

// Called whenever either pointer changes, so the dialogs may be created in any order: the first
// call finds one of them, the second completes the link. A null pointer passed on makes the
// remaining dialog forget the one that is going.
void LinkProgramSearchWindows() {
  if (g_program_criteria) g_program_criteria->SetResults(g_program_results);
  if (g_program_results) g_program_results->SetCriteriaDialog(g_program_criteria);
}

// Presents one CSearchContact to the shell and registers it as the program's criteria dialog. The
// destructor's body runs before dlg_ is destroyed, so the results dialog has dropped its pointer
// by then.
class SearchCriteriaAdapter : public ISearchCriteria {
 public:
  SearchCriteriaAdapter() : dlg_(ProgramSearchHost()) {
    g_program_criteria = &dlg_;
    LinkProgramSearchWindows();
  }
  ~SearchCriteriaAdapter() override {
    g_program_criteria = nullptr;
    LinkProgramSearchWindows();
  }
  void ResetCriteria() override { dlg_.ResetCriteria(); }
  CWnd* GetWnd() override { return &dlg_; }
  int DoModal() override {
    // One criteria dialog: the one that runs comes forward.
    if (BringModalForward(CSearchContact::IDD)) return 0;
    // The results' "上一步" may have left a modeless window behind; it is destroyed because DoModal
    // creates its own. That new window is filled from form_, which survives.
    if (dlg_.m_hWnd) dlg_.DestroyWindow();
    return dlg_.DoModal() == IDOK ? 1 : 0;
  }
  int GetSearchKind() override { return dlg_.GetSearchKind(); }

 private:
  CSearchContact dlg_;
};

// The counterpart for the results dialog, linked and unlinked in the same way. The dialog can run
// modally through DoModal or stay open beside the main window through Create.
class SearchResultsAdapter : public ISearchResults {
 public:
  SearchResultsAdapter() : dlg_(ProgramSearchHost()) {
    g_program_results = &dlg_;
    LinkProgramSearchWindows();
  }
  ~SearchResultsAdapter() override {
    g_program_results = nullptr;
    LinkProgramSearchWindows();
  }
  CWnd* GetWnd() override { return &dlg_; }
  int DoModal(int searchMode) override {
    // The results window that runs modally is not destroyed under its loop.
    if (dlg_.IsModalRunning()) {
      BringModalForward(dlg_.m_nIDTemplate);
      return 0;
    }
    if (dlg_.m_hWnd) dlg_.DestroyWindow();
    // Set before the window is created, because OnInitDialog takes the state of "上一步" and the
    // immediate repeat search from it.
    ProgramSearchHost().State().mode = searchMode;
    return int(dlg_.CDialogXP::DoModal());
  }
  void Create(int searchMode) override {
    // Open creates the window only if there is none. One that still exists is just shown again,
    // without another OnInitDialog.
    ProgramSearchHost().State().mode = searchMode;
    dlg_.Open();
  }
  bool IsVisible() override { return dlg_.IsVisible(); }
  void FormatContactSearchResults(const VcardInfo& hit) override { dlg_.FormatContactSearchResults(hit); }

 private:
  CSearchResultDlg dlg_;
};

}  // namespace

// Each factory call makes a new adapter owned by the caller, and its constructor makes its dialog
// the linked one.
void RegisterSearchWindows() {
  neighbours::SetSearchCriteriaFactory([] { return std::unique_ptr<ISearchCriteria>(new SearchCriteriaAdapter); });
  neighbours::SetSearchResultsFactory([] { return std::unique_ptr<ISearchResults>(new SearchResultsAdapter); });
}

// Null until the shell has created a results adapter, and again once that adapter is destroyed.
CSearchResultDlg* ProgramSearchResults() { return g_program_results; }
