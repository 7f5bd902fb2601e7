// Preregistration: a login without a user name asks the service's
// registration component for a new account. The component answers with a
// random id and the mobile number the user confirms by a text message; once
// the host confirms, it answers with the new user name and password, which
// the engine stores so that the host can log in with them. Over HTTP the
// engine runs the exchange (XMPPDispatcher::RegisterWAP); over the stream
// the answers reach the roster like any other stanza.
#pragma once

#include <iksemel.h>

#include <string>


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
