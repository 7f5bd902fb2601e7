// A contacts-tree host for the panel's tests: each answer is a function or
// a picture list the test sets; what it leaves unset answers as
// IContactListHost's default.
#pragma once

#include <functional>
#include <string>

#include "app/contacts/ContactList.h"

namespace contactstest {

class ContactListHostDouble : public IContactListHost {
 public:
  std::function<bool()> loggedIn;
  std::function<bool(int* x, int* y)> ownLocation;
  ImageList* faces = nullptr;
  ImageList* overlays = nullptr;
  CPictureManage* photos = nullptr;
  std::function<CJabberID()> ownJid;
  std::function<void(const std::string& user)> querySpace;
  std::function<void(const std::string& jid)> deleteContact;

  bool LoggedIn() override { return loggedIn && loggedIn(); }
  bool OwnLocation(int* x, int* y) override { return ownLocation && ownLocation(x, y); }
  ImageList* Faces() override { return faces; }
  ImageList* Overlays() override { return overlays; }
  CPictureManage* Photos() override { return photos; }
  CJabberID OwnJid() override { return ownJid ? ownJid() : CJabberID(); }
  void QuerySpace(const std::string& user) override {
    if (querySpace) querySpace(user);
  }
  void DeleteContact(const std::string& jid) override {
    if (deleteContact) deleteContact(jid);
  }
};

}  // namespace contactstest
