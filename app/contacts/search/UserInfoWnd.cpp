#include "app/contacts/search/UserInfoWnd.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "app/contacts/search/CardLogic.h"
#include "app/contacts/settings/SettingDlg.h"
#include "app/session/ChatHost.h"
#include "app/session/Neighbours.h"
#include "app/session/PictureManage.h"
#include "app/uikit/DialogXP.h"
#include "app/ui/ImageList.h"
#include "app/session/Globals.h"
#include "app/store/CommonHelpers.h"
#include "app/ui/Skin.h"
#include "app/ui/UiText.h"
#include "core/JabberID.h"
#include "nevaro/NevaroClient.h"
#include "xmpp/XMPPClient.h"

namespace {

constexpr int kMargin = 10, kLine = 17, kLabelWidth = 48, kTop = 15, kCapHeight = 6;
const char* const kLabels[5] = {"Zavi号：", "昵  称：", "性  别：", "年  龄：", "省  份："};
const QColor kBorder(140, 140, 140);
const QColor kLinkBlue(0, 0, 255);

QColor Rgb(int r, int g, int b) { return QColor(r, g, b); }

// The program's view of a contact: the roster's show, mood and resource,
// and the distance when both positions are known.
UserInfoWnd::Presence ProgramPresence(const std::string& jid) {
  UserInfoWnd::Presence p;
  CJabberID id(jid.c_str());
  // The own card is the user's address, user and server: a gateway
  // contact who carries the user's digits is somebody else.
  p.own = !id.User().empty() && id.Partial() == g_jid.Partial();
  if (p.own) {
    // The own card: the user's own signature stands as the mood, as long
    // as the user is not offline.
    p.show = g_xmpp_client.GetShowState();
    if (p.show != 0) p.mood = g_user_record.Sign;
    p.resource = id.Resource();
    return p;
  }
  XMPPRoster* roster = g_xmpp_client.GetRoster();
  const int index = roster->Find(jid.c_str(), 0);
  if (index < 0) return p;
  p.show = roster->GetShow(index);
  if (p.show == 0) return p;
  if (const char* mood = roster->GetMood(index)) p.mood = mood;
  if (CJabberID* full = roster->GetJabberID(index)) p.resource = full->Resource();
  int ox = 0, oy = 0, cx = 0, cy = 0;
  SYSTEMTIME when{};
  std::string desc;
  if (g_xmpp_client.GetNevaroLocation(ox, oy) && roster->GetLocation(index, cx, cy, when, desc)) {
    p.distanceKnown = true;
    p.metres = GroundDistance(ox, oy, cx, cy);
  }
  return p;
}

}  // namespace

UserInfoWnd::UserInfoWnd() : source_(ProgramPresence) {
  font_.CreateFont(12, 0, 0, 0, 500, 0, 0, 0, 134, 0, 0, 0, 0, "宋体");
  links_.SetOwner(this);
  images_.LoadTransparent(SkinFilePath("FunctionVessel\\UserInfoHead_Background.bmp"), 0xFF00FF);
  for (const char* name : {"FunctionVessel\\Earth.bmp", "FunctionVessel\\Blog.bmp", "FunctionVessel\\UserList\\phone.bmp",
                           "FunctionVessel\\UserList\\phone-audio.bmp", "FunctionVessel\\UserList\\pc-audio.bmp"})
    images_.LoadTransparent(SkinFilePath(name), 0xFFFFFF);
}

UserInfoWnd::~UserInfoWnd() = default;

BOOL UserInfoWnd::Create(const RECT& rect) {
  return CreateEx(WS_EX_TOOLWINDOW, "", WS_POPUP, rect, nullptr, 0);
}

void UserInfoWnd::SetUser(const VcardInfo& v) {
  jid_ = v.jid;
  values_[0] = CJabberID(jid_.c_str()).User();
  values_[1] = v.nick;
  values_[2] = card::SexText(v.sex);
  values_[3] = std::to_string(v.age);
  values_[4] = card::ProvinceText(v.region);
  face_ = v.icon;
  image_ = v.image;
  pic_ = v.pic;
  picIgnore_ = v.picIgnore;
  Invalidate();
}

void UserInfoWnd::ClearUser() {
  for (auto& v : values_) v.clear();
  Invalidate();
}

std::string UserInfoWnd::LinkText(int id) const {
  const char* text = links_.GetItemText(id);
  return text ? text : "";
}

void UserInfoWnd::OnPaint() {
  PaintBuffered(this, [this](CDC& dc) {
    DrawFrame(dc);
    if (!jid_.empty()) DrawContent(dc);
  });
}

void UserInfoWnd::DrawFrame(CDC& dc) {
  QPainter& p = *dc.GetPainter();
  const int w = width(), h = height();
  const ImageList& skin = *DialogSkin().GetImageList();
  auto index = [](const char* key) {
    for (int i = 0; i < CDialogXPSkin::kIconCount; ++i)
      if (std::strcmp(CDialogXPSkin::IconKey(i), key) == 0) return i;
    return -1;
  };
  // The border strips take the colour of the skin's own frame (the outer
  // edge of its bottom-left corner), so the sides meet the skin's corners;
  // grey without a skin.
  QColor border = kBorder;
  if (const ImageList::Entry* corner = skin.GetEntry(index("DownLeft")); corner && !corner->image.isNull())
    border = corner->image.pixelColor(0, corner->image.height() / 2);
  p.fillRect(0, 0, w, h, Qt::white);
  p.fillRect(0, 0, 2, h, border);
  p.fillRect(0, 0, w, 2, border);
  p.fillRect(w - 3, 0, 3, h, border);
  p.fillRect(0, h - 3, w, 3, border);
  // The corners and the top strip of the dialog skin, opaque.
  auto size = [&](int i) {
    int cx = 0, cy = 0;
    skin.GetSize(i, cx, cy);
    return CSize(cx, cy);
  };
  // The strip between the small corners is their own middle piece, so the
  // cap keeps one shade from end to end.
  const int topLeft = index("TopLeftSmall"), topRight = index("TopRightSmall"), middle = index("TopMiddleSmall");
  const int downLeft = index("DownLeft"), downRight = index("DownRight");
  const CSize tl = size(topLeft), tr = size(topRight), mid = size(middle), dl = size(downLeft), dr = size(downRight);
  // The skin's top pieces are a dialog's whole caption; the card takes them
  // as a thin cap above its first row, which starts at kTop.
  const int cap = std::min<int>(tr.cy, kCapHeight);
  // The pieces' top rows, uncut in height, so that the three meet row by
  // row; only the middle is stretched, sideways.
  skin.StretchDraw(&dc, topLeft, CRect(0, 0, tl.cx, cap), CRect(0, 0, tl.cx, cap));
  skin.StretchDraw(&dc, topRight, CRect(w - 1 - tr.cx, 0, w - 1, cap), CRect(0, 0, tr.cx, cap));
  if (mid.cx > 0 && w - 1 - tr.cx > tl.cx)
    skin.StretchDraw(&dc, middle, CRect(tl.cx, 0, w - 1 - tr.cx, cap), CRect(0, 0, mid.cx, cap));
  skin.DrawAt(&dc, downLeft, 0, h - 1 - dl.cy, FALSE);
  skin.DrawAt(&dc, downRight, w - 1 - dr.cx, h - 1 - dr.cy, FALSE);
}

void UserInfoWnd::DrawHead(CDC& dc) {
  // The head background, then the photo or the face over it.
  images_.DrawAt(&dc, kHeadImage, kMargin, kTop, TRUE);
  int hw = 0, hh = 0;
  images_.GetSize(kHeadImage, hw, hh);
  head_ = CRect(kMargin, kTop, kMargin + hw, kTop + hh);
  ImageList* faces = ShellGlobalsBuilt() ? &g_face_lists[1] : nullptr;
  const int count = faces ? faces->GetCount() : 0;
  const int face = face_ < 0 || face_ >= count ? 0 : face_;
  int fw = 48, fh = 48;
  if (count > 0) faces->GetSize(face, fw, fh);
  const CRect box(kMargin + 4, kTop + 4, kMargin + 4 + fw, kTop + 4 + fh);
  if (pic_ > 0 && DrawPhoto(dc, box)) return;
  if (count > 0) faces->DrawAt(&dc, face, box.left, box.top, TRUE);
}

bool UserInfoWnd::DrawPhoto(CDC& dc, const CRect& box) {
  CPictureManage* photos = photos_ ? photos_ : neighbours::ChatHost().Photos();
  const std::string user = CJabberID(jid_.c_str()).User();
  if (!photos || user.empty()) return false;
  // Not cached yet: asked for, and WM_PHOTO_READY repaints the card.
  const int length = photos->GetPicture(user, 48, pic_, m_hWnd);
  if (length < 1) return false;
  std::vector<char> bytes(size_t(length) + 1, 0);
  if (!photos->ReadPicture(user, 48, bytes.data(), int(bytes.size()))) return false;
  CImageHolder photo;
  if (!photo.LoadFromMemory(bytes.data(), size_t(length))) return false;
  return photo.Draw(&dc, &box) != 0;
}

void UserInfoWnd::DrawContent(CDC& dc) {
  QPainter& p = *dc.GetPainter();
  const int w = width();
  QFont font(AnsiToQString("宋体"));
  font.setPixelSize(12);
  p.setFont(font);
  const QFontMetrics fm(font);
  const card::Measure measure = [&](const std::string& gbk) { return fm.horizontalAdvance(AnsiToQString(gbk)); };

  DrawHead(dc);
  const int w0 = head_.Width() > 0 ? head_.Width() : 56;

  // The five rows; a wide nickname takes two lines.
  p.setPen(Qt::black);
  const int labelX = w0 + 2 * kMargin, valueX = labelX + kLabelWidth, right = w - kMargin;
  int y = kTop;
  auto text = [&](int x, int top, int width, const std::string& gbk) {
    const QString q = fm.elidedText(AnsiToQString(gbk), Qt::ElideRight, width);
    p.drawText(QRect(x, top, width, kLine), Qt::AlignLeft | Qt::AlignVCenter, q);
  };
  for (int row = 0; row < 5; ++row) {
    text(labelX, y, kLabelWidth, kLabels[row]);
    if (row == 1) {
      auto [first, second] = card::NickLines(values_[1], right - valueX, measure);
      text(valueX, y, right - valueX + 16, first);
      if (!second.empty()) {
        y += kLine;
        text(labelX, y, right - labelX, second);
      }
    } else {
      text(valueX, y, right - valueX, values_[row]);
    }
    y += kLine;
  }
  y -= kLine;

  // Mood, separator, login, position and space.
  const Presence presence = source_ ? source_(jid_) : Presence();
  if (presence.show != 0 && !presence.mood.empty()) {
    for (const auto& line : card::MoodLines(presence.mood, w - 3 * kMargin, measure)) {
      y += kLine;
      text(2 * kMargin, y, w - 3 * kMargin, line);
    }
  }
  y += kLine + 4;
  p.setPen(Rgb(210, 210, 210));
  p.drawLine(kMargin, y, w - kMargin, y);
  y += 5;
  const int iconX = 2 * kMargin, textX = 2 * kMargin + 16 + kMargin / 2;
  auto iconHeight = [&](int image) {
    int cx = 0, cy = 0;
    images_.GetSize(image, cx, cy);
    return cy > 0 ? cy : 16;
  };
  p.setPen(Qt::black);
  if (presence.show != 0 && !presence.resource.empty()) {
    const card::LoginLine login = card::LoginFor(presence.resource);
    images_.DrawAt(&dc, login.image, iconX, y, TRUE);
    const int ih = iconHeight(login.image);
    p.setPen(Qt::black);
    text(textX, y + ih - kLine, 120, login.text);
    y += ih + 5;
  }
  std::string position = "查看位置";
  if (presence.show != 0 && presence.own)
    position = "更改个人位置";
  else if (presence.show != 0 && presence.distanceKnown)
    position = card::DistanceText(presence.metres);
  struct Link {
    int id;
    std::string label;
    int image;
  } const linkRows[] = {{kLinkPosition, position, kEarthImage}, {kLinkSpace, "查看个人空间", kBlogImage}};
  QFont underlined = font;
  for (const auto& link : linkRows) {
    int iw = 0, ih = 0;
    images_.GetSize(link.image, iw, ih);
    images_.DrawAt(&dc, link.image, iconX + (16 - iw) / 2, y, TRUE);
    ih = ih > 0 ? ih : 16;
    const int width = measure(link.label);
    const int top = y + ih - kLine;
    links_.SetItem(link.id, link.label.c_str(), textX, top, RGB(0, 0, 255), RGB(0, 0, 255),
                   CLinkList::kVisible | CLinkList::kFixedRect);
    links_.SetItemRect(link.id, CRect(textX, top, textX + width, top + kLine));
    underlined.setUnderline(links_.GetHover() == link.id);
    p.setFont(underlined);
    p.setPen(kLinkBlue);
    p.drawText(QRect(textX, top, width + 2, kLine), Qt::AlignLeft | Qt::AlignVCenter, AnsiToQString(link.label));
    y += ih + 5;
  }
}

void UserInfoWnd::OnKillFocus(CWnd* newWnd) {
  CWnd::OnKillFocus(newWnd);
  ShowWindow(SW_HIDE);
  jid_.clear();
}

void UserInfoWnd::OnLButtonDown(UINT flags, CPoint point) {
  const std::string user = CJabberID(jid_.c_str()).User();
  const bool own = source_ && !jid_.empty() && source_(jid_).own;
  switch (links_.HitTest(point.x, point.y)) {
    case kLinkPosition:
      if (own)
        g_nevaro_client.ModifyPositon();
      else
        g_nevaro_client.QueryUserMap(user.c_str());
      break;
    case kLinkSpace:
      g_nevaro_client.QueryMySpace(user.c_str());
      break;
    default:
      // The own head picture opens the settings.
      if (own && head_.PtInRect(point) && !BringModalForward(CSettingDlg::IDD)) {
        CSettingDlg settings;
        settings.DoModal();
      }
      break;
  }
  CWnd::OnLButtonDown(flags, point);
}

// A downloaded photo: repainted after 100 ms, with the top panel.
constexpr UINT_PTR kPhotoTimer = 1;

void UserInfoWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  if (type == SIZE_MINIMIZED) {
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_FRAME);
    return;
  }
  // A rounded rectangle of the window's size, 9 by 9 corner ellipses.
  CRect rc;
  GetWindowRect(&rc);
  CRgn region;
  region.CreateRoundRectRgn(0, 0, rc.Width(), rc.Height(), 9, 9);
  SetWindowRgn(&region, TRUE);
  Invalidate();
  UpdateWindow();
}

LRESULT UserInfoWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PHOTO_READY) {
    SetTimer(kPhotoTimer, 100);
    return 0;
  }
  return CWnd::WindowProc(msg, wParam, lParam);
}

void UserInfoWnd::OnTimer(UINT_PTR id) {
  if (id != kPhotoTimer) return CWnd::OnTimer(id);
  KillTimer(kPhotoTimer);
  neighbours::MainWindow().Repaint();
  Invalidate();
}

namespace {

class ContactCardAdapter : public IContactCard {
 public:
  CWnd* GetWnd() override { return &card_; }
  void Create(const RECT& rect) override {
    if (!card_.m_hWnd) card_.Create(rect);
  }
  void SetUser(const VcardInfo& vcard) override { card_.SetUser(vcard); }
  void Show() override {
    card_.ShowWindow(SW_SHOW);
    // The card takes the focus so that a click elsewhere hides it again; a
    // popup of its own is activated first, or the focus would stay where
    // the window system left it.
    card_.SetForegroundWindow();
    card_.SetFocus();
  }

 private:
  UserInfoWnd card_;
};

}  // namespace

void RegisterContactCard() {
  neighbours::SetContactCardFactory([] { return std::unique_ptr<IContactCard>(new ContactCardAdapter); });
}

void UserInfoWnd::OnMouseMove(UINT flags, CPoint point) {
  const int hit = links_.HitTest(point.x, point.y);
  if (hit != links_.GetHover()) links_.SetHover(hit);
  CWnd::OnMouseMove(flags, point);
}
