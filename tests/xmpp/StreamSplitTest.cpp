// Received bytes split anywhere by the network: every read boundary, also
// one inside a multi-byte character of an attribute value, gives the same
// stanza.

#include <gtest/gtest.h>
#include <iksemel.h>

#include <cstring>
#include <string>
#include <vector>

#include "xmpp/IksStream.h"
#include "xmpp/StanzaUtil.h"

namespace {

// A transport whose reads return scripted pieces, then "closed".
struct Script {
  std::vector<std::string> pieces;
  size_t next = 0;
};
// Connect is handed no pointer of the test's own, so it takes the script from here; set this
// before iks_connect_with.
Script* g_script = nullptr;

int Connect(iksparser*, void** sock, const char*, int) {
  *sock = g_script;
  return parvel::IKS_R_OK;
}
int Send(void*, const char*, size_t) { return parvel::IKS_R_OK; }
int Recv(void* sock, char* buffer, size_t size, int) {
  auto* s = static_cast<Script*>(sock);
  // Zero bytes stands for the peer's close, so a piece must never be empty or the read would end
  // early.
  if (s->next == s->pieces.size()) return 0;
  const std::string& piece = s->pieces[s->next++];
  EXPECT_LE(piece.size(), size);
  std::memcpy(buffer, piece.data(), piece.size());
  return static_cast<int>(piece.size());
}
void Close(void*) {}
const parvel::ikstransport kScripted = {0, Connect, Send, Recv, Close, nullptr};

struct Received {
  std::vector<std::string> stanzas;
  static int Hook(void* ud, int type, iks* node) {
    // The stream header is not recorded, which is why the test expects exactly one entry; the node
    // is freed here whatever its type.
    if (type == parvel::IKS_STREAM_NORMAL)
      static_cast<Received*>(ud)->stanzas.push_back(NodeToString(node));
    if (node) iks_delete(node);
    return parvel::IKS_R_OK;
  }
};

TEST(StreamSplit, MultiByteCharactersSurviveEveryReadBoundary) {
  const std::string head =
      "<stream:stream xmlns:stream='http://etherx.jabber.org/streams' xmlns='jabber:client' id='1'>";
  // The cast lets the literal compile whether u8 yields char or, from C++20, char8_t.
  const std::string stanza = reinterpret_cast<const char*>(
      u8"<iq type='result'><query><item name='联系人 \U0001F600' jid='a@mur'>"
      u8"<group>好友</group></item></query></iq>");
  // Cuts run from 1 to size - 1, so both halves hold at least one byte.
  for (size_t cut = 1; cut < stanza.size(); ++cut) {
    SCOPED_TRACE(cut);
    Script script{{head, stanza.substr(0, cut), stanza.substr(cut)}};
    g_script = &script;
    Received received;
    iksparser* prs = parvel::iks_stream_new("jabber:client", &received, Received::Hook);
    ASSERT_EQ(parvel::iks_connect_with(prs, "h", 1, "mur", &kScripted, 1, 1), parvel::IKS_R_OK);
    EXPECT_EQ(parvel::iks_recv(prs, -1), parvel::IKS_R_OK);
    ASSERT_EQ(received.stanzas.size(), 1u);
    // The text is compared byte for byte, so the literal must keep the quoting and layout
    // NodeToString writes.
    EXPECT_EQ(received.stanzas[0], stanza);
    parvel::iks_stream_delete(prs);
  }
  // Each script lived only for its loop pass, so the pointer must not outlast it.
  g_script = nullptr;
}

}  // namespace
