// The answer to a SASL DIGEST-MD5 challenge (RFC 2831). The client never
// starts SASL itself; a server that sends a challenge gets this answer.

#include <iksemel.h>

#include <cstdio>
#include <string>

#include "platform/Random.h"
#include "xmpp/IksStream.h"

namespace parvel {

namespace {

// The value of key="..." in a challenge, up to the next double quote that is
// not escaped by a backslash. False when the key is absent.
bool FindQuoted(const std::string& text, const char* key, std::string& value) {
  std::string pattern = std::string(key) + "=\"";
  size_t pos = 0;
  for (;;) {
    pos = text.find(pattern, pos);
    if (pos == std::string::npos) return false;
    // Whole keys only ("nonce" must not match inside "cnonce").
    if (pos == 0 || text[pos - 1] == ',' || text[pos - 1] == ' ') break;
    pos += pattern.size();
  }
  size_t start = pos + pattern.size();
  size_t end = start;
  while (end < text.size() && !(text[end] == '"' && text[end - 1] != '\\')) ++end;
  if (end >= text.size()) return false;
  value = text.substr(start, end - start);
  return true;
}

std::string Md5Hex(const std::string& data) {
  iksmd5* md5 = iks_md5_new();
  iks_md5_hash(md5, reinterpret_cast<const unsigned char*>(data.data()), data.size(), 1);
  char hex[33];
  iks_md5_print(md5, hex);
  iks_md5_delete(md5);
  return std::string(hex, 32);
}

std::string Md5Raw(const std::string& data) {
  iksmd5* md5 = iks_md5_new();
  iks_md5_hash(md5, reinterpret_cast<const unsigned char*>(data.data()), data.size(), 1);
  unsigned char digest[16];
  iks_md5_digest(md5, digest);
  iks_md5_delete(md5);
  return std::string(reinterpret_cast<char*>(digest), 16);
}

}  // namespace

// The RFC 2831 response value for the given parts (exposed for tests).
std::string SaslDigestResponse(const std::string& user, const std::string& realm,
                               const std::string& pass, const std::string& nonce,
                               const std::string& cnonce, const std::string& digestUri) {
  std::string a1 = Md5Raw(user + ":" + realm + ":" + pass) + ":" + nonce + ":" + cnonce;
  std::string a2 = "AUTHENTICATE:" + digestUri;
  return Md5Hex(Md5Hex(a1) + ":" + nonce + ":00000001:" + cnonce + ":auth:" + Md5Hex(a2));
}

void SaslAnswer(iksparser* prs, const std::string& user, const std::string& pass,
                const std::string& serverName, iks* challenge) {
  iks* first = iks_child(challenge);
  const char* b64 = first ? iks_cdata(first) : nullptr;
  char* decoded = b64 ? iks_base64_decode(b64) : nullptr;
  if (!decoded) {
    iks_delete(challenge);
    return;
  }
  std::string text(decoded);
  iks_free(decoded);

  iks* response = iks_new("response");
  if (text.find("rspauth") == std::string::npos) {
    std::string realm, nonce;
    if (!FindQuoted(text, "nonce", nonce)) {
      iks_delete(response);
      iks_delete(challenge);
      return;
    }
    if (!FindQuoted(text, "realm", realm)) realm = serverName;
    char cnonce[33];
    std::snprintf(cnonce, sizeof cnonce, "%08x%08x%08x%08x", SecureRandom32(), SecureRandom32(),
                  SecureRandom32(), SecureRandom32());
    std::string uri = "xmpp/" + serverName;
    std::string answer = "username=\"" + user + "\",realm=\"" + realm + "\",nonce=\"" + nonce +
                         "\",cnonce=\"" + cnonce + "\",nc=00000001,qop=auth,digest-uri=\"" + uri +
                         "\",response=" + SaslDigestResponse(user, realm, pass, nonce, cnonce, uri) +
                         ",charset=utf-8";
    char* encoded = iks_base64_encode(answer.data(), static_cast<int>(answer.size()));
    if (encoded) {
      iks_insert_cdata(response, encoded, 0);
      iks_free(encoded);
    }
  }
  iks_insert_attrib(response, "xmlns", "urn:ietf:params:xml:ns:xmpp-sasl");
  parvel::iks_send(prs, response);
  iks_delete(response);
  iks_delete(challenge);
}

}  // namespace parvel
