// UserInfoWnd, the contact card: a small popup with a contact's number,
// nickname, sex, age and province, its mood and login, and links to its
// position and personal space. Its decisions are card::CardLogic; what the
// card needs of the roster and the location service comes through
// UserInfoWnd::Presence (the program's by default).
#pragma once

#include <functional>
#include <string>

#include "app/ui/Gdi.h"
#include "app/ui/ImageList.h"
#include "app/ui/Wnd.h"
#include "app/uikit/Links.h"
#include "xmpp/XMPPServiceTypes.h"

class CPictureManage;

class UserInfoWnd : public CWnd {
 public:
  enum { kLinkPosition = 1001, kLinkSpace = 1002 };
  // What the card shows below the rows, looked up when it paints.
  struct Presence {
    bool own = false;      // the user's own card
    int show = 0;          // 0 offline
    std::string mood;      // GBK
    std::string resource;  // the login's resource
    bool distanceKnown = false;
    double metres = 0;
  };
  using PresenceSource = std::function<Presence(const std::string& jid)>;

  UserInfoWnd();
  ~UserInfoWnd() override;

  // A popup tool window at rect (screen coordinates), hidden.
  BOOL Create(const RECT& rect);
  using CWnd::Create;
  void SetUser(const VcardInfo& vcard);
  void ClearUser();
  void SetPresenceSource(PresenceSource source) { source_ = std::move(source); }
  // The contact-photo service (the program's when left null).
  void SetPhotoService(CPictureManage* photos) { photos_ = photos; }
  // The link texts of the last paint (tests).
  std::string LinkText(int id) const;
  const std::string& Jid() const { return jid_; }

 protected:
  void OnPaint() override;
  void OnKillFocus(CWnd* newWnd) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnTimer(UINT_PTR id) override;
  void OnSize(UINT type, int cx, int cy) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  // The card's own pictures, in this order.
  enum { kHeadImage = 0, kEarthImage = 1, kBlogImage = 2 };
  void DrawFrame(CDC& dc);
  void DrawHead(CDC& dc);
  void DrawContent(CDC& dc);
  // The contact's cached 48-pixel photo into the box; false when it is not
  // cached (it is then asked for) or does not decode.
  bool DrawPhoto(CDC& dc, const CRect& box);

  std::string jid_;
  std::string values_[5];
  int face_ = 1, image_ = -1, pic_ = 0, picIgnore_ = 0;
  CRect head_;
  CLinkList links_;
  PresenceSource source_;
  CFont font_;
  ImageList images_;
  CPictureManage* photos_ = nullptr;
};

// Hands the shell the contact card.
void RegisterContactCard();
