// What the roster store reports to the host (the main dialog implements it).
// Every call comes on the host's thread, inside CXMPPClient::Parse; texts are
// ANSI and valid only during the call. This holds the login operations; the
// roster, presence, message and service operations join them with the roster.
#pragma once

class XMPPRosterListener {
 public:
  // The login was accepted; the connection state is already 2.
  virtual void OnLogin() = 0;
  // The login was refused; mobile is the raw UTF-8 attribute text or null.
  virtual void OnLoginError(int code, const char* text, const char* mobile) = 0;

 protected:
  ~XMPPRosterListener() = default;
};
