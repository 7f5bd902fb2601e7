// A room side for the room windows' tests: each answer is a function the
// test sets; what it leaves unset answers as rooms::IRoomSide's default.
#pragma once

#include <functional>
#include <string>

#include "app/contacts/rooms/RoomLogic.h"

namespace roomtest {

// Every override tests its function before calling it, because calling an empty std::function
// throws. A function may be set or replaced between calls and counts from the next one on. Those
// that capture a test's locals by reference must not be called after the test body has ended.
class RoomSideDouble : public rooms::IRoomSide {
 public:
  std::function<bool()> loggedIn;
  std::function<std::string()> ownUser;
  std::function<int()> ownFace;
  std::function<std::string()> ownNick;
  std::function<HWND(const CJabberID& jid)> findChatFrame;
  std::function<HWND(const CJabberID& jid)> openPrivateChat;
  std::function<void(HWND frame)> postShow;
  std::function<void(HWND frame, const CJabberID& jid)> closeChat;
  std::function<void(const std::string& jid)> addContact;
  std::function<void(const std::string& number, POINT at)> showCard;

  bool LoggedIn() override { return loggedIn && loggedIn(); }
  std::string OwnUser() override { return ownUser ? ownUser() : std::string(); }
  int OwnFace() override { return ownFace ? ownFace() : 0; }
  std::string OwnNick() override { return ownNick ? ownNick() : std::string(); }
  HWND FindChatFrame(const CJabberID& jid) override { return findChatFrame ? findChatFrame(jid) : nullptr; }
  HWND OpenPrivateChat(const CJabberID& jid) override { return openPrivateChat ? openPrivateChat(jid) : nullptr; }
  void PostShow(HWND frame) override {
    if (postShow) postShow(frame);
  }
  void CloseChat(HWND frame, const CJabberID& jid) override {
    if (closeChat) closeChat(frame, jid);
  }
  // The function returns nothing, so the result says just whether one is set: true after it was
  // called, false when nobody takes the contact.
  bool AddContact(const std::string& jid) override {
    if (!addContact) return false;
    addContact(jid);
    return true;
  }
  // Answers like AddContact: true means a handler was there and got both number and place.
  bool ShowCard(const std::string& number, POINT at) override {
    if (!showCard) return false;
    showCard(number, at);
    return true;
  }
};

}  // namespace roomtest
