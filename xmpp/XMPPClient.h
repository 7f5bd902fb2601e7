// The library's entry object. The host owns one: it configures the
// connection, logs in and out, hands it every stanza the library posts to the
// host window (Parse) and reaches the roster, the chat rooms, the service
// directory and the allocation client through it. Host thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "xmpp/XMPPChatRoom.h"
#include "xmpp/XMPPCommunity.h"
#include "xmpp/XMPPDispatcher.h"
#include "xmpp/XMPPRoster.h"
#include "xmpp/XMPPServiceTypes.h"

class CXMPPClient {
 public:
  // 0 = no own location stored; otherwise the operation value of the last
  // SetNevaroLocation.
  using eLocationOperate = int;

  CXMPPClient();
  // Stops the engine and waits for its thread; the host window hears nothing
  // more.
  virtual ~CXMPPClient();
  CXMPPClient(const CXMPPClient&) = delete;
  CXMPPClient& operator=(const CXMPPClient&) = delete;

  void Startup(const char* configPath, HWND notifyWnd);
  void Cleanup() {}
  void SetNotifyWnd(HWND hwnd) { m_dispatcher.SetNotifyWnd(hwnd); }
  void GetModel(TransmitModel& model, int& cap) const { m_dispatcher.GetModel(model, cap); }
  void SetModel(TransmitModel model, int cap) { m_dispatcher.SetModel(model, cap); }
  void GetProxy(ProxyModel& kind, std::string& host, int& port, std::string& user,
                std::string& password) const {
    m_dispatcher.GetProxy(kind, host, port, user, password);
  }
  void SetProxy(ProxyModel kind, const char* host, int port, const char* user, const char* password) {
    m_dispatcher.SetProxy(kind, host, port, user, password);
  }
  void SetSpace(int cap) { m_dispatcher.SetSpace(cap); }
  void SetBFindPwd(int flag) { m_dispatcher.SetBFindPwd(flag); }
  void AutoRegisterUser() {}

  // Stores the login values and starts the engine: 1, or 0 with the
  // engine's error text. The outcome arrives later through the listeners
  // and the host window.
  int Login(const char* user, const char* password, const char* resource);
  // The same with no user and password: the engine preregisters.
  int Login(const char* resource);
  void LoginTCP() { m_dispatcher.SendAuth(); }
  void Logout();
  void LogoutNetInterrupt();
  void AwakeSleepMode() { m_dispatcher.AwakeSleepMode(); }
  // Logs out of a foreign-network gateway when its state is not 0.
  void OtherImLogout(const char* gateway);

  // Classifies one received stanza, routes it to the store that consumes it
  // and frees it.
  void Parse(iks* node);
  // A host that puts a received stanza aside while it handles its message,
  // to parse it a little later, takes the stanza's hold with it: until the
  // host lets the hold go, the stanza counts as waiting, and a flood waits
  // in the socket instead of in the host's memory. Null when the stanza
  // carries none (an HTTP poll's).
  std::shared_ptr<void> TakeStanzaHold(iks* node) { return m_dispatcher.TakeStanzaHold(node); }
  // Stanzas received and not yet handed to Parse: 0 once the host has read
  // everything that arrived so far.
  size_t GetStanzaBacklog() const { return m_dispatcher.GetStanzaBacklog(); }

  AlloterList* GetAlloter() { return m_dispatcher.GetAlloter(); }
  XMPPRoster* GetRoster() { return &m_roster; }
  XMPPChatRoom* GetChatRoom() { return &m_chatRoom; }
  XMPPCommunity* GetCommunity() { return &m_community; }
  XMPPDispatcher* GetDispatcher() { return &m_dispatcher; }

  int GetShowState() const { return m_nShow; }
  // Counts the changes of the own show state (a new presence, offline):
  // while it stays the same, the user has stayed in one state.
  unsigned GetShowPeriod() const { return m_nShowPeriod; }
  const char* GetUser() const { return m_dispatcher.GetUser(); }
  const char* GetPassword() const { return m_dispatcher.GetPassword(); }
  const char* GetResource() const { return m_dispatcher.GetResource(); }
  void SetUser(const char* user) { m_dispatcher.SetUser(user); }
  void SetPassword(const char* password) { m_dispatcher.SetPassword(password); }
  ConnectState GetMurState() const { return m_dispatcher.GetState(); }
  // What the server has said so far (XMPPDispatcher::ReadMark).
  uint64_t ReadMark() const { return m_dispatcher.ReadMark(); }
  ConnectState GetOtherIMState(const char* gateway) const {
    return m_dispatcher.GetOtherIMState(gateway);
  }
  const char* GetLastError() const { return m_strLastError.c_str(); }

  // ---- requests: 1 when the stanza was sent, else 0 with GetLastError ----
  // Own presence with the service's vCard (ICON, SIGN when given, NICKNAME
  // when given, PIC); 0 and show state 0 while disconnected.
  int SetPresence(int face, int show, const char* status, const char* sign, const char* nick,
                  int picKey, int picIgnore);
  // The same with SIGN always and a location (a null time or desc takes the
  // stored own location's).
  int SetPresenceLocation(int face, int show, const char* status, const char* sign,
                          const char* nick, const char* x, const char* y, const char* time,
                          const char* desc, int picKey, int picIgnore);
  // Chat, group chat or headline (subtype 2, 3, 4); cc joins the recipient
  // text after ";".
  int SendMessageA(const char* from, const char* to, const char* cc, int subtype, const char* body,
                   const char* around);
  int SendMessageBlog(const char* from, const char* to, const char* body, int miniblog,
                      const char* title, const char* pub, const char* tag, const char* x,
                      const char* y, const char* desc, const char* around);
  // Voice ('a' first notice, 'e' final notice) and attachment ('c') notices.
  int SendExtern(const char* from, const char* to, const char* cc, int subtype, char kind,
                 const char* host, int serverIndex, uint32_t session, uint32_t message,
                 const char* key, uint32_t length, const char* text);
  int SendExternBlog(const char* from, const char* to, char kind, const char* host,
                     int serverIndex, uint32_t session, uint32_t message, const char* key,
                     uint32_t length, const char* text, int miniblog, const char* title,
                     const char* pub, const char* tag, const char* x, const char* y,
                     const char* desc);
  int SendExternGroupTopic(const char* from, const char* to, char kind, const char* host,
                           int serverIndex, uint32_t session, uint32_t message, const char* key,
                           uint32_t length, const char* body, const char* title,
                           const char* param);
  int SendGroupTopic(const char* from, const char* to, const char* title, const char* body,
                     const char* param);
  // The operators' broadcast to domain + "/announce/online".
  int BroadCast(const char* domain, const char* text);

  int Search(const char* nick, int sex, int ageFrom, int ageTo, int region);
  int Commend(const char* mobile, const char* second);
  // Logs in at a foreign-network gateway; account and password travel
  // enciphered under the own login password (at most 112 bytes of UTF-8
  // each). The gateway's state is 1 until its presence answers.
  int OtherImLogin(const char* gateway, const char* account, const char* password,
                   int availableOnly, int hide, int qun);
  // Refused without sending ("旧密码不对") when old is not the login password.
  int ChangePassword(const char* oldPassword, const char* newPassword);
  int AutoUpdate(const VerInfo& info);
  int AddNotifyOnLine(const char* subject, const char* body, int expires, const char* res,
                      const char* around);
  int GetNotifyOnLine();
  int DeleteNotifyOnline(int scn);
  int GetForbidKey();
  int SetForbidKey(const std::vector<KeyInfo>& keys);
  int GetBlockstranger();
  int SetBlockstranger();
  int RemoveBlockstranger();
  int SetSubscribeHint(const char* hint, const char* pass);
  int GetSubscribeHint();
  // Writes the text unchanged on the stream.
  void SendXmlPacket(const char* xml);

  // The own location, kept for SetPresenceLocation; nothing is sent.
  void SetNevaroLocation(const char* x, const char* y, eLocationOperate op, const char* time,
                         const char* desc);
  // The stored operation (0: none, outputs untouched) and the coordinates.
  int GetNevaroLocation(int& x, int& y);
  int GetNevaroLocation(std::string& x, std::string& y);
  // The integer form with the stored time text.
  int GetNevaroLocationDes(int& x, int& y, std::string& text);

 protected:
  // Routing slots, one per kind of stanza.
  virtual void IqHandlers(NodeHeader& header);
  virtual void PresenceHandlers(NodeHeader& header);
  virtual void MessageHandlers(NodeHeader& header);
  virtual void S10NHandlers(NodeHeader& header);
  virtual void ErrorHandlers(NodeHeader& header);

  void GetHeader(iks* node, NodeHeader& header);
  void InitHeader(NodeHeader& header);

  // Where Parse routes to: the embedded stores, or stand-ins under test.
  void SetStanzaTargets(CommunityStanzaTarget* community, ChatRoomStanzaTarget* chatRoom,
                        RosterStanzaTarget* roster);
  // Where the facade's requests go: the engine, or a stand-in under test.
  void SetChannel(XMPPChannel* channel) { m_pChannel = channel; }
  // Sends by the request pattern: 1, or 0 with the engine's error text.
  int SendRequest(iks* node);
  iks* MakeOwnPresence(int face, int show, const char* status, const char* sign, bool alwaysSign,
                       const char* nick, int picKey, int picIgnore);
  int SendOwnPresence(iks* presence, int show);
  // The own show state becomes show; a change counts a new period.
  void SetShow(int show);

  XMPPDispatcher m_dispatcher;
  XMPPRoster m_roster;
  XMPPChatRoom m_chatRoom;
  XMPPCommunity m_community;
  int m_nShow = 0;
  unsigned m_nShowPeriod = 0;
  std::string m_strLastError;
  eLocationOperate m_nLocationOperate = 0;
  std::string m_strLocX, m_strLocY, m_strLocTime, m_strLocDesc;

 private:
  CommunityStanzaTarget* m_pCommunityTarget;
  ChatRoomStanzaTarget* m_pChatRoomTarget;
  RosterStanzaTarget* m_pRosterTarget;
  XMPPChannel* m_pChannel;
};
