/*
 * Speaks the client side of an XMPP login over a socket and then passes stanzas on. Start
 * connects, sends the stream header and launches the reader; Run feeds what arrives to the iksemel
 * parser, which calls StreamHook and through it OnNode. OnNode answers the stream's opening with
 * the digest login, and a successful result with the first presence.
 */
#include "tools/devservice/ScriptedClient.h"

#include <cstring>

#include "core/Text.h"
#include "tests/fakes/FakeNet.h"
#include "tests/fakes/alloc/FakeAllocator.h"

namespace devservice {

std::string XmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  AppendXmlEscaped(out, text);
  return out;
}

ScriptedClient::ScriptedClient(std::string user, std::string password, std::string resource)
    : user_(std::move(user)), password_(std::move(password)), resource_(std::move(resource)) {}

ScriptedClient::~ScriptedClient() { Stop(); }

std::string ScriptedClient::FullJid() const { return user_ + "@mur/" + resource_; }

bool ScriptedClient::Start(int port, std::string presence, Handler onStanza,
                           std::function<void(ScriptedClient&)> onReady) {
  conn_ = fakes::TcpConn::Connect(port);
  if (!conn_) return false;
  presence_ = std::move(presence);
  onStanza_ = std::move(onStanza);
  onReady_ = std::move(onReady);
  Send("<?xml version='1.0'?><stream:stream xmlns:stream='http://etherx.jabber.org/streams' "
       "xmlns='jabber:client' to='mur' version='1.0'>");
  // Started last, because the reader uses presence_ and the callbacks without a lock. Start
  // returns before the login is done; LoggedIn() tells when it is.
  reader_ = std::thread([this] { Run(); });
  return true;
}

void ScriptedClient::Stop() {
  stop_ = true;
  if (conn_) conn_->Shutdown();
  // The join comes before the reset and outside sendMu_: Run reads conn_ without the lock, and a
  // handler still running may be waiting in Send. A handler must not call Stop, since the reader
  // can't join itself.
  if (reader_.joinable()) reader_.join();
  std::lock_guard<std::mutex> lock(sendMu_);
  conn_.reset();
}

bool ScriptedClient::Send(const std::string& xml) {
  std::lock_guard<std::mutex> lock(sendMu_);
  return conn_ && conn_->Send(xml);
}

int ScriptedClient::StreamHook(void* self, int type, iks* node) {
  int result = static_cast<ScriptedClient*>(self)->OnNode(type, node);
  // iksemel leaves the node to its hook, so it is freed here once OnNode and the handler are
  // through with it.
  if (node) iks_delete(node);
  return result;
}

int ScriptedClient::OnNode(int type, iks* node) {
  if (type == IKS_NODE_START) {
    const char* id = iks_find_attrib(node, "id");
    std::string digest = fakes::Sha1HexOf(std::string(id ? id : "") + password_);
    Send("<iq type='set' id='auth'><query xmlns='jabber:iq:auth'><username>" + XmlEscape(user_) +
         "</username><resource>" + XmlEscape(resource_) + "</resource><digest>" + digest +
         "</digest></query></iq>");
    return IKS_OK;
  }
  // IKS_HOOK makes iks_parse return something other than IKS_OK, which ends the loop in Run.
  if (type != IKS_NODE_NORMAL || !node) return type == IKS_NODE_STOP || type == IKS_NODE_ERROR ? IKS_HOOK : IKS_OK;
  const char* id = iks_find_attrib(node, "id");
  // A refused login is consumed here too: loggedIn_ stays false and the handler isn't called.
  if (!loggedIn_ && id && std::strcmp(id, "auth") == 0) {
    const char* t = iks_find_attrib(node, "type");
    if (t && std::strcmp(t, "result") == 0) {
      loggedIn_ = true;
      Send(presence_);
      if (onReady_) onReady_(*this);
    }
    return IKS_OK;
  }
  if (onStanza_) onStanza_(*this, node);
  return IKS_OK;
}

void ScriptedClient::Run() {
  iksparser* prs = iks_stream_new(const_cast<char*>("jabber:client"), this, StreamHook);
  while (!stop_) {
    std::string data = conn_->ReadSome(100);
    if (data.empty()) {
      if (conn_->PeerClosed()) break;
      continue;
    }
    if (iks_parse(prs, data.data(), data.size(), 0) != IKS_OK) break;
  }
  iks_parser_delete(prs);
  loggedIn_ = false;
}

}  // namespace devservice
