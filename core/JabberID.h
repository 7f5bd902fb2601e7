// Jabber IDs {user, server, resource} and the service's domain constants.
// Texts are GBK bytes; nothing here converts, lowercases or trims.
#pragma once

#include <string>

extern const char* const g_gateway_service;   // "mur"
extern const char* const g_gateway_msn;       // "msn.mur"
extern const char* const g_gateway_yahoo;     // "yahoo.mur"
extern const char* const g_gateway_qq;        // "qq.mur"
extern const char* const g_gateway_icq;       // "icq.mur"
extern const char* const g_gateway_chatroom;  // "conference.mur"
extern const char* const g_gateway_search;    // "jud.mur"
extern const char* const g_gateway_sms;       // "sms.mur"
extern const char* const g_sms_validate;      // "smsvalidate.mur"
extern const char* const g_gateway_version;   // "version.mur"
extern const char* const g_subscribe_from;    // "from"
extern const char* const g_subscribe_to;      // "to"
extern const char* const g_subscribe_both;    // "both"
extern const char* const g_subscribe_none;    // "none"
extern const char* const g_subscribe_remove;  // "remove"

class CJabberID {
 public:
  CJabberID() = default;
  // The three parts as given, unparsed; null gives an empty part.
  CJabberID(const char* user, const char* server, const char* resource);
  // Parses "user@server/resource"; null gives an empty ID.
  CJabberID(const char* text);  // NOLINT: implicit by design, as callers pass texts
  CJabberID(const CJabberID&) = default;
  CJabberID& operator=(const CJabberID&) = default;
  CJabberID& operator=(const char* text);

  std::string User() const { return m_user; }
  std::string Server() const { return m_server; }
  std::string Resource() const { return m_resource; }
  // user@server, or server alone when the user is empty.
  std::string Partial() const;
  // Partial() and "/resource" when the resource is not empty.
  std::string Full() const;

  void SetUser(const char* user);
  void SetServer(const char* server);
  void SetResource(const char* resource);

  // Non-zero when the server is empty.
  int IsEmpty() const { return m_server.empty() ? 1 : 0; }
  void Clear();

  friend int operator==(const CJabberID& a, const CJabberID& b);

 private:
  void Parse(const char* text);

  std::string m_user;
  std::string m_server;
  std::string m_resource;
};

// Equal when user and server match exactly and the resources match, where an
// empty resource matches any resource except on the chat-room domain.
// Not an equivalence relation: never use it as a map key.
int operator==(const CJabberID& a, const CJabberID& b);
int operator==(const CJabberID& a, const char* b);
int operator==(const char* a, const CJabberID& b);
