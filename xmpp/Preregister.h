// Preregistration: a login without a user name asks the service's
// registration component for a new account. The component answers with a
// random id and the mobile number the user confirms by a text message; once
// the host confirms, it answers with the new user name and password, which
// the engine stores so that the host can log in with them. Over HTTP the
// engine runs the exchange (XMPPDispatcher::RegisterWAP); over the stream
// the answers reach the roster like any other stanza.
//
// Preregistration: the registration's record and the host's confirmation
// of it, the requests on the stream, and the whole exchange over HTTP.
// Threads: the engine thread runs RunHttp and LookUpMobile (HTTP transport)
// and the stream requests of a login without a user; the host's thread
// confirms (SendRandID) and hands over the records the roster read
// (SendRegisterInfo, PostNotifyText).
// Lock: m_mu guards the last record and the last registration error text;
// nothing is called while it is held.
// Cancellation: the engine's stop releases the wait for the confirmation
// (ReleaseConfirmation), and the exchange ends after each step it sees the
// stop (XMPPDispatcher::Stopped).
#pragma once

#include <iksemel.h>

#include <mutex>
#include <string>

#include "xmpp/HttpTransport.h"
#include "xmpp/StanzaUtil.h"
#include "xmpp/XMPPTypes.h"

class XMPPDispatcher;
class HttpPolling;


// The service's fixed values of the registration road, kept in one place so
// that they can join the program's settings. The service relies on them as
// they are: the preset account has an empty password, and the new account's
// password comes back in clear (the service issues it so).
// The preset account and its password come from the service configuration
// (preregUser, preregPassword).
struct PreregisterSettings {
  const char* componentJid = "rub.mur";      // the registration component
  const char* ns = "jabber:iq:preregister";  // its namespace
  const char* lookupDomain = "mur";          // domain of the mobile look-up's jid
};
const PreregisterSettings& GetPreregisterSettings();

// The texts of the road.
extern const char* const kRegisterFailedText;   // "注册新用户失败"
extern const char* const kRegisterRetryText;    // "注册出错，请重新注册。"
extern const char* const kRegisterNoAnswerText; // "注册服务器连接失败"
extern const char* const kRegisterGarbageText;  // "注册服务器应答数据非法！"

// The request that starts a registration (the caller owns it).
iks* MakePreregisterRequest();
// The confirmation request for a random id (UTF-8); the caller owns it.
iks* MakeRandIdQuery(const std::string& randidUtf8);

// The text of error 603: the number owns the account user (ANSI).
std::string MobileTakenText(const std::string& user);
// A user name as the engine stores it: cut before its first '@'.
std::string CutAtDomain(const std::string& user);

class Preregistration {
 public:
  Preregistration(XMPPDispatcher& engine, HttpPolling& http) : m_engine(engine), m_http(http) {}
  Preregistration(const Preregistration&) = delete;
  Preregistration& operator=(const Preregistration&) = delete;

  // The request that starts a registration, on the stream.
  int SendPreRegister();
  // The confirmation request with the stored random id; the caller owns it.
  iks* BuildRandIDQuery();
  // The query of the preset registration account, on the stream.
  void QueryPresetAuth();
  // The host confirms: on the stream, or (HTTP) the exchange's wait ends.
  void SendRandID();
  // Keeps the record and tells the host (synchronously) the number to
  // confirm.
  void SendRegisterInfo(const RegisterInfo& info);
  // Keeps the text and posts it with code.
  void PostNotifyText(XMPPNotifyCode code, const char* text);

  // The exchange over HTTP, and the mobile look-up (engine thread).
  void RunHttp(const std::string& domain, const HttpRoute& route);
  void LookUpMobile(const HttpRoute& route);
  // The wait for the host's confirmation: a new session forgets an earlier
  // confirmation; a stop ends the wait.
  void ResetConfirmation() { m_confirm.Reset(); }
  void ReleaseConfirmation() { m_confirm.Set(); }

 private:
  struct IqAnswer {
    IksPtr doc;
    iks* iq = nullptr;
  };
  // One HTTP exchange: the answer's iq with its document, or nothing.
  IqAnswer Exchange(const std::string& domain, const HttpRoute& route, const char* request, int length);

  XMPPDispatcher& m_engine;
  HttpPolling& m_http;
  ClockEvent m_confirm;  // the host's confirmation (HTTP)
  std::mutex m_mu;
  RegisterInfo m_registerInfo;
  std::string m_strRegisterError;
};
