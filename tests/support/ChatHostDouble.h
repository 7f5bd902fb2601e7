// A chat host for the window tests: each answer is a function or a pointer
// the test sets; what it leaves unset answers as IChatHost's default (no
// session behind the windows). Registered while it lives.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/session/ChatHost.h"
#include "app/session/MessageViewList.h"
#include "app/session/PendingMsgList.h"

namespace testsupport {

// Stands in for the chat host by registering itself on construction and passing the windows' calls
// on to members that a test sets. The function members are tested for being empty at the time of
// the call, so a test can set, swap or clear one midway. An empty one gives zero, false, an empty
// value or no action, except that DisplayName, IsServiceMember and OpenHistory fall back to
// IChatHost. The pending and window lists belong to this object, while the store, voice, photo and
// image list pointers are handed out as they stand and never freed here.
class ChatHostDouble : public IChatHost {
 public:
  ChatHostDouble() { neighbours::SetChatHost(this); }
  ~ChatHostDouble() override {
    // Withdraws only itself: if a second double was registered after this one, the second stays in
    // place when this one goes. The earlier host is not put back; the slot is simply emptied. The
    // lists below are destroyed after this body has run.
    if (&neighbours::ChatHost() == this) neighbours::SetChatHost(nullptr);
  }
  // Registration is by address, so a copy would be a second host that never registered itself.
  ChatHostDouble(const ChatHostDouble&) = delete;
  ChatHostDouble& operator=(const ChatHostDouble&) = delete;

  std::function<int()> connectionState;
  std::function<CJabberID()> ownJid;
  // Any nonzero result counts as sent: SendText turns 7 into true and 0 into false. The error
  // pointer arrives exactly as the caller gave it.
  std::function<int(const std::string& to, const std::string& cc, int subtype, const std::string& body,
                    std::string* error)>
      sendMessage;
  std::function<void(const SentText&)> textSent;
  std::function<void(const CJabberID& jid, bool accept)> answerFriendRequest;
  std::function<void(const CJabberID&)> addContact;
  CMessageStore* store = nullptr;
  VoiceState* voice = nullptr;
  // Plain state behind LastSendTick and SetLastSendTick; a test can preset it before a send and
  // read it afterwards.
  uint32_t lastSendTick = 0;
  // The conversations waiting to be read, and the chat windows.
  CPendingMsgList pending;
  CMessageViewList windows;
  std::function<std::string(const CJabberID&)> displayName;
  std::function<std::string(const CJabberID&)> mood;
  // The three pointers are the caller's own outputs, so the function has to fill them itself
  // before it returns true.
  std::function<bool(const CJabberID&, int* face, int* show, int* picKey)> rosterState;
  std::function<std::string(const CJabberID&)> subscription;
  std::function<DWORD(const CJabberID&)> rosterId;
  std::function<bool(const CJabberID&, int* icon, int* image)> roomMemberImage;
  std::function<std::string(const CJabberID&)> roomMemberUser;
  std::function<std::string(const CJabberID&)> roomMemberName;
  std::function<bool(const CJabberID&)> isOwnSender;
  std::function<bool(const CJabberID&)> isServiceMember;
  std::function<void()> pendingEmptied;
  std::function<void(const CJabberID& peer)> openHistory;
  std::function<void(const std::string& address)> openContentPage;
  std::function<void(const std::string& url)> openServiceLink;
  std::function<std::vector<std::string>()> serviceHosts;
  std::function<std::string()> sessionId;
  std::function<void(const std::string& url)> openWebPage;
  // Indexed by the sizeIndex given to Faces, so valid slots are 0 to 2.
  const ImageList* faces[3] = {nullptr, nullptr, nullptr};
  const ImageList* overlays = nullptr;
  CPictureManage* photos = nullptr;

  int ConnectionState() override { return connectionState ? connectionState() : 0; }
  std::optional<CJabberID> OwnJid() override {
    // No function means no address at all, which callers can tell apart from a function that
    // returns an empty CJabberID.
    if (!ownJid) return std::nullopt;
    return ownJid();
  }
  bool SendText(const std::string& to, const std::string& cc, int subtype, const std::string& body,
                std::string* error) override {
    // With no function set, the && stops early: the result is false and error is left unwritten.
    return sendMessage && sendMessage(to, cc, subtype, body, error) != 0;
  }
  void TextSent(const SentText& text) override {
    if (textSent) textSent(text);
  }
  void AnswerFriendRequest(const CJabberID& jid, bool accept) override {
    if (answerFriendRequest) answerFriendRequest(jid, accept);
  }
  void AddContact(const CJabberID& jid) override {
    if (addContact) addContact(jid);
  }
  uint32_t LastSendTick() override { return lastSendTick; }
  void SetLastSendTick(uint32_t tick) override { lastSendTick = tick; }
  CMessageStore* Store() override { return store; }
  // Points into this object, so callers must not keep the pointer beyond the double's life. The
  // same holds for WindowList.
  CPendingMsgList* PendingList() override { return &pending; }
  CMessageViewList* WindowList() override { return &windows; }
  VoiceState* VoiceChannelState() override { return voice; }
  std::string DisplayName(const CJabberID& jid) override {
    return displayName ? displayName(jid) : IChatHost::DisplayName(jid);
  }
  std::string Mood(const CJabberID& jid) override { return mood ? mood(jid) : std::string(); }
  bool RosterState(const CJabberID& jid, int* face, int* show, int* picKey) override {
    // When unset, returns false and leaves face, show and picKey as the caller had them.
    return rosterState && rosterState(jid, face, show, picKey);
  }
  std::string Subscription(const CJabberID& jid) override {
    return subscription ? subscription(jid) : std::string();
  }
  DWORD RosterId(const CJabberID& jid) override { return rosterId ? rosterId(jid) : 0; }
  bool RoomMemberImage(const CJabberID& member, int* icon, int* image) override {
    return roomMemberImage && roomMemberImage(member, icon, image);
  }
  std::string RoomMemberUser(const CJabberID& member) override {
    return roomMemberUser ? roomMemberUser(member) : std::string();
  }
  std::string RoomMemberName(const CJabberID& member) override {
    return roomMemberName ? roomMemberName(member) : std::string();
  }
  bool IsOwnSender(const CJabberID& sender) override { return isOwnSender && isOwnSender(sender); }
  bool IsServiceMember(const CJabberID& jid) override {
    // Unset means the base class decides, not a flat false as in IsOwnSender.
    return isServiceMember ? isServiceMember(jid) : IChatHost::IsServiceMember(jid);
  }
  void PendingEmptied() override {
    if (pendingEmptied) pendingEmptied();
  }
  void OpenHistory(const CJabberID& peer) override {
    // The base version runs only when no function is set, so a test that sets one replaces its
    // behaviour entirely.
    if (openHistory)
      openHistory(peer);
    else
      IChatHost::OpenHistory(peer);
  }
  bool OpenContentPage(const std::string& address) override {
    // The result tells only whether a function was set; the function itself returns nothing and
    // cannot report a refusal. OpenServiceLink and OpenWebPage work the same way.
    if (!openContentPage) return false;
    openContentPage(address);
    return true;
  }
  bool OpenServiceLink(const std::string& url) override {
    if (!openServiceLink) return false;
    openServiceLink(url);
    return true;
  }
  std::vector<std::string> ServiceHosts() override {
    return serviceHosts ? serviceHosts() : std::vector<std::string>{};
  }
  std::string SessionId() override { return sessionId ? sessionId() : std::string(); }
  bool OpenWebPage(const std::string& url) override {
    if (!openWebPage) return false;
    openWebPage(url);
    return true;
  }
  const ImageList* Faces(int sizeIndex) override {
    // An index such as -1 or 3 gives null instead of reading outside the array, the same answer as
    // for a slot the test left unset.
    return sizeIndex >= 0 && sizeIndex < 3 ? faces[sizeIndex] : nullptr;
  }
  const ImageList* Overlays() override { return overlays; }
  CPictureManage* Photos() override { return photos; }
};

}  // namespace testsupport
