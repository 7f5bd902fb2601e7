// Types shared by the parts of the XMPP library and its host: connection
// state, the host-window notification codes, the classified form of a
// received stanza and the preregistration record.
#pragma once

#include <iksemel.h>

#include <string>

#include "core/JabberID.h"
#include "platform/Window.h"

// State of the session with the XMPP server.
enum ConnectState : int {
  eDisconnected = 0,
  eConnecting = 1,  // the transport is being opened or the login is under way
  eLoggedIn = 2,    // authenticated: requests may be sent
};

// The events the library delivers to its host window.
constexpr UINT WM_XMPP_NOTIFY = WM_USER + 201;     // wParam: XMPPNotifyCode
constexpr UINT WM_XMPP_WAITQUERY = WM_USER + 203;  // synchronous, HTTP transport only

enum XMPPNotifyCode : int {
  NotifyStanza = 0,          // posted; lParam: iks* the receiver owns
  NotifyFatalError = 1,      // posted; lParam: const char* owned by the library
  NotifyWarning = 2,         // posted; lParam: const char*
  NotifyConnectionLost = 3,  // posted; lParam: const char*
  NotifyRegistered = 4,      // sent; lParam 0
  NotifyClosed = 5,          // posted; lParam 0
  NotifyAllocHttpError = 6,  // posted; lParam: const char*
  NotifyConnected = 7,       // posted; lParam 0
  NotifyPollTimeout = 8,     // posted; lParam 0
  NotifyRegisterInfo = 9,    // sent; lParam: const RegisterInfo*, valid during the call
  // there is no code 10
  NotifyRegisterError = 11,  // posted; lParam: const char*
};

// Kinds of NodeHeader::type.
enum NodeType : int {
  eNodeNone = 0,
  eNodeMessage = 1,
  eNodePresence = 2,
  eNodeIq = 3,
  eNodeSubscription = 4,  // the subscription family of presence, and presence errors
  eNodeError = 5,
};

// The classified form of one received stanza; valid only while
// CXMPPClient::Parse runs. subtype uses iksemel's iksubtype numbers, show its
// ikshowtype numbers.
struct NodeHeader {
  iks* node = nullptr;
  CJabberID from;            // ANSI, entity-decoded
  const char* id = nullptr;  // as received (UTF-8), owned by the node
  const char* ns = nullptr;  // iq only: xmlns of the first child element that has one
  int type = eNodeNone;
  int subtype = IKS_TYPE_NONE;
  int show = IKS_SHOW_UNAVAILABLE;
};

// A preregistration in progress: the mobile number to confirm, the random id
// of the registration and the server's wait value.
struct RegisterInfo {
  std::string mobile;
  std::string randid;
  int wait = 0;
};

// The show value that exists only on the sending side.
constexpr int IKS_SHOW_INVISIBLE = 6;
