#include "xmpp/XMPPRoster.h"

#include <cstdlib>
#include <cstring>

#include "xmpp/StanzaUtil.h"

namespace {

bool Equals(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

}  // namespace

void XMPPRoster::Clear() {}

int XMPPRoster::IqHandlers(NodeHeader& header) {
  if (Equals(header.id, "auth") || Equals(header.ns, "jabber:iq:auth")) return OnLoginAnswer(header);
  return 0;
}

int XMPPRoster::OnLoginAnswer(NodeHeader& header) {
  if (!m_pListener) return 1;
  if (header.subtype == IKS_TYPE_RESULT && m_pChannel->GetState() == eConnecting) {
    m_pChannel->SetState(eLoggedIn);
    m_pListener->OnLogin();
    return 0;
  }
  if (header.subtype == IKS_TYPE_ERROR) {
    m_pChannel->SetState(eDisconnected);
    OnLoginManage(header);
    return 0;
  }
  return 1;
}

void XMPPRoster::OnLoginManage(NodeHeader& header) {
  int code = 0;
  std::string text;
  const char* mobile = nullptr;
  if (iks* error = iks_find(header.node, "error")) {
    if (const char* c = iks_find_attrib(error, "code")) {
      code = std::atoi(c);
      text = ReceivedText(iks_cdata(iks_child(error)));
    } else {
      code = Equals(iks_find_attrib(error, "type"), "accessdenied") ? 401 : 0;
      text = ReceivedTextRaw(iks_cdata(iks_child(error)));
    }
  }
  if (iks* validate = iks_find(header.node, "validate")) mobile = iks_find_attrib(validate, "mobile");
  if (m_pListener) m_pListener->OnLoginError(code, text.c_str(), mobile);
}

int XMPPRoster::PresenceHandlers(NodeHeader&) { return 1; }
int XMPPRoster::S10NHandlers(NodeHeader&) { return 1; }
int XMPPRoster::MessageHandlers(NodeHeader&) { return 1; }
int XMPPRoster::ErrorHandlers(NodeHeader&) { return 0; }
