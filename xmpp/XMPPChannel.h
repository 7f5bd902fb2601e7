// What the stores (roster, chat rooms, service directory) need of the
// connection engine: sending stanzas, request ids, the login values, the
// connection and gateway states, and the few host notices they trigger.
// XMPPDispatcher implements it; tests give the stores a fake that records
// what is sent, with no socket.
#pragma once

#include <string>

#include "xmpp/XMPPTypes.h"

class XMPPChannel {
 public:
  virtual ~XMPPChannel() = default;

  // Sends a stanza and frees it in every case. 1 when it was written (or
  // queued), 0 with the last error set (not logged in, or the write failed).
  virtual int Send(iks* node) = 0;
  // The next request number for "Murmora%d" ids.
  virtual int NextId() = 0;
  virtual std::string GetLastError() const = 0;

  virtual ConnectState GetState() const = 0;
  virtual void SetState(ConnectState state) = 0;
  // A gateway's state: 0 for a name that is not one of the four gateways.
  virtual ConnectState GetOtherIMState(const char* gateway) const = 0;
  virtual void SetOtherIMState(const char* gateway, ConnectState state) = 0;

  // Login values (ANSI). The texts stay valid until the value changes; call
  // on the host's thread.
  virtual const char* GetUser() const = 0;
  virtual const char* GetPassword() const = 0;
  virtual const char* GetResource() const = 0;
  virtual void SetUser(const char* user) = 0;
  virtual void SetPassword(const char* password) = 0;

  // Ends the session (the host's logout).
  virtual void Stop() = 0;
  // Records text (when given) as the last error and tells the host that the
  // connection is lost.
  virtual void OnConnectionLost(const char* text) = 0;

  // Preregistration notices.
  virtual void PostNotifyText(XMPPNotifyCode code, const char* text) = 0;
  virtual void NotifyRegistered() = 0;
  virtual void SendRegisterInfo(const RegisterInfo& info) = 0;
  virtual void SendRandID() = 0;
};

// "Murmora%d" with the channel's next request number.
std::string MakeRequestId(XMPPChannel* channel);
