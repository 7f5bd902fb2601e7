/*
 * Builds the dialog's template in code and fills its two text lines from strings made in the
 * constructor. The template leaves controls 1122 and 1155 empty; DoDataExchange puts the strings
 * in, and OnPaint adds the icon after the base class has painted. A help message opens the help
 * file instead of going to the base class.
 */
#include "app/shell/AboutDlg.h"

#include <QIcon>
#include <QPainter>

#include "app/session/Globals.h"
#include "app/store/CommonHelpers.h"
#include "app/ui/Services.h"
#include "app/ui/Skin.h"

namespace {
constexpr UINT kWmHelp = 0x0053;

// Registers the template once per process; later boxes find done set. Sizes and places are dialog
// units, which is why OnPaint converts its own.
void RegisterAboutTemplate() {
  static bool done = false;
  if (done) return;
  done = true;
  DialogTemplate t;
  t.id = IDD_ABOUTBOX;
  t.style = WS_POPUP | DS_CENTER;
  t.cx = 214;
  t.cy = 82;
  t.caption = "关于Zavi";
  t.items = {
      {"STATIC", "", 1122, 48, 30, 160, 10, SS_LEFT | SS_NOPREFIX},
      {"STATIC", "", 1155, 48, 46, 160, 10, SS_LEFT | SS_NOPREFIX},
      {"BUTTON", "确定", IDOK, 154, 62, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
  };
  RegisterDialogTemplate(t);
}
}  // namespace

CAboutDlg::CAboutDlg() : CDialogXP(IDD_ABOUTBOX) {
  RegisterAboutTemplate();
  SetFrameStyle(TRUE, FALSE, FALSE, FALSE, FALSE);
  SetResizable(FALSE);
  m_strTitle = "关于Zavi";
  // The build string is filled at start-up; it is the build's date either way.
  const std::string build = BuildDateVersion();
  m_strVersion = std::string("Zavi ") + kProgramVersion + " (Build " + build + ")";
  m_strRights = "版权所有 (C) Murmora. 保留所有权利。";
}

CAboutDlg::~CAboutDlg() = default;

BOOL CAboutDlg::OnInitDialog() {
  CDialogXP::OnInitDialog();
  return TRUE;
}

void CAboutDlg::DoDataExchange(CDataExchange* dx) {
  CDialogXP::DoDataExchange(dx);
  DDX_Text(dx, 1122, m_strVersion);
  DDX_Text(dx, 1155, m_strRights);
}

void CAboutDlg::OnPaint() {
  CDialogXP::OnPaint();
  // The program icon left of the two lines.
  HICON icon = LoadIconResource(128);
  if (!icon) return;
  QPainter p(this);
  // At 12 units the icon stands in the free strip left of the texts, which start at 48.
  p.drawPixmap(DialogUnitsToPixelsX(12), DialogUnitsToPixelsY(28), icon->pixmap(32, 32));
}

BOOL CAboutDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == 1024) return TRUE;
  return CDialogXP::OnCommand(wParam, lParam);
}

LRESULT CAboutDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kWmHelp) {
    HtmlHelp(nullptr, GetAppFolder() + "\\zavi.chm");
    return TRUE;
  }
  return CDialogXP::WindowProc(msg, wParam, lParam);
}
