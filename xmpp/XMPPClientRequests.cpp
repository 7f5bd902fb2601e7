// The client's own presence and every kind of outgoing message.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "xmpp/IksStream.h"
#include "xmpp/StanzaUtil.h"
#include "xmpp/XMPPClient.h"

namespace {

// A null result makes NewMessage leave the type attribute out, which XMPP reads as a normal
// message.
const char* TypeText(int subtype) {
  switch (subtype) {
    case IKS_TYPE_CHAT: return "chat";
    case IKS_TYPE_GROUPCHAT: return "groupchat";
    case IKS_TYPE_HEADLINE: return "headline";
    default: return nullptr;
  }
}

bool NonEmpty(const char* s) { return s && *s; }

// The text must already be UTF-8, so callers pass it through WireText first; plain digits need no
// conversion.
void InsertText(iks* parent, const char* name, const std::string& utf8) {
  iks_insert_cdata(iks_insert(parent, name), utf8.c_str(), utf8.size());
}

// message [type; to] with the recipient text "to;cc" when cc is not empty.
iks* NewMessage(int subtype, const char* to, const char* cc) {
  std::string recipient = to ? to : "";
  if (NonEmpty(cc)) recipient += std::string(";") + cc;
  iks* msg = iks_new("message");
  if (const char* type = TypeText(subtype)) iks_insert_attrib(msg, "type", type);
  iks_insert_attrib(msg, "to", WireText(recipient.c_str()).c_str());
  return msg;
}

void InsertAround(iks* parent, const char* around) {
  // Only null leaves the element out; an empty text still adds it.
  if (!around) return;
  iks* x = iks_insert(parent, "x");
  iks_insert_attrib(x, "xmlns", "nevaro:x:around");
  InsertText(x, "cms", WireText(around));
}

// The location child and the title, tag and public children of a mini-blog
// message, each when given.
void InsertBlogParts(iks* msg, const char* x, const char* y, const char* desc, const char* title,
                     const char* pub, const char* tag) {
  // The location element is added even when x, y and desc are all null; only its attributes are
  // optional.
  iks* location = iks_insert(msg, "location");
  if (x) iks_insert_attrib(location, "x", WireText(x).c_str());
  if (y) iks_insert_attrib(location, "y", WireText(y).c_str());
  if (desc) iks_insert_attrib(location, "desc", WireText(desc).c_str());
  if (title) InsertText(msg, "title", WireText(title));
  if (tag) InsertText(msg, "tag", WireText(tag));
  if (pub) InsertText(msg, "public", WireText(pub));
}

// The transfer URL of a notice kind ('a' and 'e' voice, 'c' attachment) and
// its default body text.
std::string NoticeUrl(const char* form, const char* host, int serverIndex, uint32_t session,
                      uint32_t message, const char* key) {
  // Null texts become empty ones because passing null for a %s is undefined.
  std::string host_ = host ? host : "", key_ = key ? key : "";
  int n = std::snprintf(nullptr, 0, form, host_.c_str(), serverIndex, session, message, key_.c_str());
  std::string url(static_cast<size_t>(n), '\0');
  // The size is one more than the string's length because snprintf also writes a terminator;
  // without the extra one the last character would be cut. Both calls must pass the same
  // arguments, or the measured length no longer fits.
  std::snprintf(url.data(), url.size() + 1, form, host_.c_str(), serverIndex, session, message,
                key_.c_str());
  return WireText(url.c_str());
}

// Both forms must take host, server, session, message and key in this order and with these types,
// since NoticeUrl passes the same five arguments to either.
constexpr const char* kAudioUrl = "http://%s/audio.dll?s=%d&session=%" PRIu32 "&message=%" PRIu32 "&key=%s";
constexpr const char* kContentUrl =
    "http://%s/content.dll?s=%d&session=%" PRIu32 "&message=%" PRIu32 "&key=%s";

std::string KindUrl(char kind, const char* host, int serverIndex, uint32_t session, uint32_t message,
                    const char* key) {
  // Both voice kinds share one URL form. An unknown kind gives an empty URL, and InsertOob then
  // still writes a url element, with no text in it.
  if (kind == 'a' || kind == 'e') return NoticeUrl(kAudioUrl, host, serverIndex, session, message, key);
  if (kind == 'c') return NoticeUrl(kContentUrl, host, serverIndex, session, message, key);
  return std::string();
}

std::string KindBody(char kind, const char* text) {
  // This test must come first: the final voice notice has no body even when the caller gives a
  // text. The default texts below serve only 'a' and 'c', and only when the text is null or empty.
  if (kind == 'e') return std::string();
  if (NonEmpty(text)) return WireText(text);
  if (kind == 'a') return WireText("音频消息");
  if (kind == 'c') return WireText("附件消息");
  return std::string();
}

// x [jabber:x:oob] › url, desc [type server session message key length].
void InsertOob(iks* msg, const std::string& url, char kind, int serverIndex, uint32_t session,
               uint32_t message, const char* key, uint32_t length) {
  iks* x = iks_insert(msg, "x");
  iks_insert_attrib(x, "xmlns", "jabber:x:oob");
  InsertText(x, "url", url);
  iks* desc = iks_insert(x, "desc");
  // The kind is a single character, but the attribute needs a terminated string.
  const char type[2] = {kind, '\0'};
  iks_insert_attrib(desc, "type", type);
  iks_insert_attrib(desc, "server", std::to_string(serverIndex).c_str());
  iks_insert_attrib(desc, "session", std::to_string(session).c_str());
  // Written as a signed number, while the URL carries the same value unsigned: message 4294967295
  // appears as -1 here and as 4294967295 in the URL. The length below is signed too, but the
  // session is not.
  iks_insert_attrib(desc, "message", std::to_string(static_cast<int32_t>(message)).c_str());
  iks_insert_attrib(desc, "key", WireText(key).c_str());
  // The first voice notice carries no length; the argument is ignored for it.
  if (kind != 'a')
    iks_insert_attrib(desc, "length", std::to_string(static_cast<int32_t>(length)).c_str());
}

void InsertPost(iks* msg, const char* param) {
  iks* x = iks_insert(msg, "x");
  iks_insert_attrib(x, "xmlns", "mur:x:post");
  InsertText(x, "param", WireText(param));
}

}  // namespace

int CXMPPClient::SendRequest(iks* node) {
  // No caller touches or frees the node after this call, whether it was sent or not. On success
  // m_strLastError keeps its earlier text.
  if (m_pChannel->Send(node)) return 1;
  m_strLastError = m_pChannel->GetLastError();
  return 0;
}

// ---- own presence ----

iks* CXMPPClient::MakeOwnPresence(int face, int show, const char* status, const char* sign,
                                  bool alwaysSign, const char* nick, int picKey, int picIgnore) {
  if (face < 0) face = 0;
  iks* presence = parvel::iks_make_pres(show, WireText(status).c_str());
  iks* vcard = iks_insert(presence, "vCard");
  InsertText(vcard, "ICON", std::to_string(face));
  // With alwaysSign the element is written even for a null sign. SetPresence passes false, so
  // there a null sign leaves it out, while an empty one is still sent.
  if (sign || alwaysSign) InsertText(vcard, "SIGN", WireText(sign));
  if (nick) InsertText(vcard, "NICKNAME", WireText(nick));
  iks* pic = iks_insert(vcard, "PIC");
  iks_insert_attrib(pic, "ignore", std::to_string(picIgnore).c_str());
  // Length 0 makes iksemel measure the text itself. The picture key is always written, so key 0 is
  // sent as "0".
  iks_insert_cdata(pic, std::to_string(picKey).c_str(), 0);
  return presence;
}

int CXMPPClient::SendOwnPresence(iks* presence, int show) {
  // The show state changes only after the presence was sent; a failed send leaves both the state
  // and its period as they were.
  if (!SendRequest(presence)) return 0;
  SetShow(show);
  return 1;
}

void CXMPPClient::SetShow(int show) {
  // Repeating the current state must not start a new period. Going from 0 to 2, to 2 again and
  // back to 0 raises the counter by two, not three.
  if (show == m_nShow) return;
  m_nShow = show;
  ++m_nShowPeriod;
}

int CXMPPClient::SetPresence(int face, int show, const char* status, const char* sign,
                             const char* nick, int picKey, int picIgnore) {
  // Only the fully disconnected state is refused here; in other states the channel decides. No
  // presence is built and m_strLastError is not touched.
  if (m_pChannel->GetState() == eDisconnected) {
    SetShow(0);
    return 0;
  }
  return SendOwnPresence(MakeOwnPresence(face, show, status, sign, false, nick, picKey, picIgnore),
                         show);
}

int CXMPPClient::SetPresenceLocation(int face, int show, const char* status, const char* sign,
                                     const char* nick, const char* x, const char* y,
                                     const char* time, const char* desc, int picKey,
                                     int picIgnore) {
  if (m_pChannel->GetState() == eDisconnected) {
    SetShow(0);
    return 0;
  }
  iks* presence = MakeOwnPresence(face, show, status, sign, true, nick, picKey, picIgnore);
  iks* location = iks_insert(presence, "location");
  iks_insert_attrib(location, "x", WireText(x).c_str());
  iks_insert_attrib(location, "y", WireText(y).c_str());
  // Only null falls back to the stored location's text; an empty string counts as given and
  // replaces it. The coordinates have no such fallback.
  iks_insert_attrib(location, "time", WireText(time ? time : m_strLocTime.c_str()).c_str());
  iks_insert_attrib(location, "desc", WireText(desc ? desc : m_strLocDesc.c_str()).c_str());
  return SendOwnPresence(presence, show);
}

// ---- messages ----

int CXMPPClient::SendMessageA(const char* from, const char* to, const char* cc, int subtype,
                              const char* body, const char* around) {
  iks* msg = NewMessage(subtype, to, cc);
  InsertText(msg, "body", WireText(body));
  // Without a sender the attribute is left out altogether instead of being sent empty.
  if (NonEmpty(from)) iks_insert_attrib(msg, "from", WireText(from).c_str());
  InsertAround(msg, around);
  return SendRequest(msg);
}

int CXMPPClient::SendMessageBlog(const char* from, const char* to, const char* body, int miniblog,
                                 const char* title, const char* pub, const char* tag, const char* x,
                                 const char* y, const char* desc, const char* around) {
  // Built by hand and not through NewMessage: the type is fixed to chat and there is no cc.
  iks* msg = iks_new("message");
  if (!msg) return 0;
  iks_insert_attrib(msg, "type", "chat");
  iks_insert_attrib(msg, "to", WireText(to).c_str());
  if (NonEmpty(from)) iks_insert_attrib(msg, "from", WireText(from).c_str());
  iks* bodyNode = iks_insert(msg, "body");
  iks_insert_cdata(bodyNode, WireText(body).c_str(), 0);
  // Any non-zero value is sent as "1"; for 0 the attribute is absent. The body node is kept in a
  // variable because this attribute belongs on it.
  if (miniblog) iks_insert_attrib(bodyNode, "miniblog", "1");
  InsertBlogParts(msg, x, y, desc, title, pub, tag);
  InsertAround(msg, around);
  return SendRequest(msg);
}

int CXMPPClient::SendExtern(const char* from, const char* to, const char* cc, int subtype, char kind,
                            const char* host, int serverIndex, uint32_t session, uint32_t message,
                            const char* key, uint32_t length, const char* text) {
  const std::string url = KindUrl(kind, host, serverIndex, session, message, key);
  const std::string body = KindBody(kind, text);
  iks* msg = NewMessage(subtype, to, cc);
  // The body is missing for the final voice notice, and for an unknown kind without a default text
  // or with one, depending on whether the caller gave any.
  if (!body.empty()) InsertText(msg, "body", body);
  if (from) iks_insert_attrib(msg, "from", WireText(from).c_str());
  InsertOob(msg, url, kind, serverIndex, session, message, key, length);
  return SendRequest(msg);
}

int CXMPPClient::SendExternBlog(const char* from, const char* to, char kind, const char* host,
                                int serverIndex, uint32_t session, uint32_t message,
                                const char* key, uint32_t length, const char* text, int miniblog,
                                const char* title, const char* pub, const char* tag, const char* x,
                                const char* y, const char* desc) {
  const std::string url = KindUrl(kind, host, serverIndex, session, message, key);
  iks* msg = iks_new("message");
  iks_insert_attrib(msg, "to", WireText(to).c_str());
  if (NonEmpty(from)) iks_insert_attrib(msg, "from", WireText(from).c_str());
  iks* bodyNode = iks_insert(msg, "body");
  // Unlike SendExtern, the body element is present even when KindBody returns nothing, as for kind
  // 'e', because it may have to carry the miniblog mark. The message gets no type attribute.
  iks_insert_cdata(bodyNode, KindBody(kind, text).c_str(), 0);
  if (miniblog) iks_insert_attrib(bodyNode, "miniblog", "1");
  InsertBlogParts(msg, x, y, desc, title, pub, tag);
  InsertOob(msg, url, kind, serverIndex, session, message, key, length);
  return SendRequest(msg);
}

int CXMPPClient::SendExternGroupTopic(const char* from, const char* to, char kind, const char* host,
                                      int serverIndex, uint32_t session, uint32_t message,
                                      const char* key, uint32_t length, const char* body,
                                      const char* title, const char* param) {
  // The content URL is used whatever the kind is, so even 'a' points to content.dll. The kind
  // still goes into the type attribute of desc and decides whether a length is written.
  const std::string url = NoticeUrl(kContentUrl, host, serverIndex, session, message, key);
  iks* msg = iks_new("message");
  iks_insert_attrib(msg, "to", WireText(to).c_str());
  if (NonEmpty(from)) iks_insert_attrib(msg, "from", WireText(from).c_str());
  // The caller's text is used as it is; the default texts of KindBody do not apply here.
  InsertText(msg, "body", WireText(body));
  if (NonEmpty(title)) InsertText(msg, "title", WireText(title));
  InsertOob(msg, url, kind, serverIndex, session, message, key, length);
  InsertPost(msg, param);
  return SendRequest(msg);
}

int CXMPPClient::SendGroupTopic(const char* from, const char* to, const char* title,
                                const char* body, const char* param) {
  iks* msg = iks_new("message");
  if (!msg) return 0;
  iks_insert_attrib(msg, "type", "chat");
  iks_insert_attrib(msg, "to", WireText(to).c_str());
  if (NonEmpty(from)) iks_insert_attrib(msg, "from", WireText(from).c_str());
  if (NonEmpty(title)) InsertText(msg, "title", WireText(title));
  InsertText(msg, "body", WireText(body));
  // The post element carries the caller's param and is added to every group topic, with or without
  // a title.
  InsertPost(msg, param);
  return SendRequest(msg);
}

int CXMPPClient::BroadCast(const char* domain, const char* text) {
  // The path is appended as the resource of the domain's address: "example.com" becomes
  // "example.com/announce/online".
  std::string to = domain ? domain : "";
  to += "/announce/online";
  iks* msg = iks_new("message");
  iks_insert_attrib(msg, "to", WireText(to.c_str()).c_str());
  // This is the one message built here that carries a request id; it has no type attribute.
  iks_insert_attrib(msg, "id", MakeRequestId(m_pChannel).c_str());
  InsertText(msg, "body", WireText(text));
  return SendRequest(msg);
}
