// The library's entry object. The host owns one: it configures the
// connection, logs in and out, hands it every stanza the library posts to the
// host window (Parse) and reaches the roster, the chat rooms, the service
// directory and the allocation client through it. Host thread only.
#pragma once

#include <string>

#include "xmpp/XMPPChatRoom.h"
#include "xmpp/XMPPCommunity.h"
#include "xmpp/XMPPDispatcher.h"
#include "xmpp/XMPPRoster.h"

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

  AlloterList* GetAlloter() { return m_dispatcher.GetAlloter(); }
  XMPPRoster* GetRoster() { return &m_roster; }
  XMPPChatRoom* GetChatRoom() { return &m_chatRoom; }
  XMPPCommunity* GetCommunity() { return &m_community; }
  XMPPDispatcher* GetDispatcher() { return &m_dispatcher; }

  int GetShowState() const { return m_nShow; }
  const char* GetUser() const { return m_dispatcher.GetUser(); }
  const char* GetPassword() const { return m_dispatcher.GetPassword(); }
  const char* GetResource() const { return m_dispatcher.GetResource(); }
  void SetUser(const char* user) { m_dispatcher.SetUser(user); }
  void SetPassword(const char* password) { m_dispatcher.SetPassword(password); }
  ConnectState GetMurState() const { return m_dispatcher.GetState(); }
  ConnectState GetOtherIMState(const char* gateway) const {
    return m_dispatcher.GetOtherIMState(gateway);
  }
  const char* GetLastError() const { return m_strLastError.c_str(); }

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

  XMPPDispatcher m_dispatcher;
  XMPPRoster m_roster;
  XMPPChatRoom m_chatRoom;
  XMPPCommunity m_community;
  int m_nShow = 0;
  std::string m_strLastError;
  eLocationOperate m_nLocationOperate = 0;
  std::string m_strLocX, m_strLocY, m_strLocTime, m_strLocDesc;

 private:
  CommunityStanzaTarget* m_pCommunityTarget;
  ChatRoomStanzaTarget* m_pChatRoomTarget;
  RosterStanzaTarget* m_pRosterTarget;
};
