#include "app/cms/window/CmsHost.h"

namespace {

// A program that is logged out: nothing is known, nothing opens.
class LoggedOutSession : public CCmsSession {
 public:
  std::string NevaroUser() override { return {}; }
  std::string NevaroSessionID() override { return {}; }
  int NevaroState() override { return 0; }
  std::string CommunityHome() override { return {}; }
  std::string NewsHome() override { return {}; }
  bool CmsServer(std::string&, int&) override { return false; }
  bool IsServiceHost(const std::string&) override { return false; }
  // Any state but 2 makes StoreMessage give up before it builds a record.
  int MurState() override { return 0; }
  std::string OwnJid() override { return {}; }
  bool Location(int&, int&) override { return false; }
  int TransportModel() override { return 0; }
  void WriteBlog() override {}
  int PostPortrait(const std::vector<uint8_t>&, const std::string&) override { return 0; }
};

class NoPeers : public CCmsPeers {
 public:
  // False reads as a cancelled picker, so PostMsg returns without opening or sending anything.
  bool PickContacts(int, std::vector<std::string>&) override { return false; }
  void AddContact(const std::string&, const std::string&) override {}
  void OpenChat(const std::string&, bool) override {}
  void OpenGroupChat(const std::vector<std::string>&) override {}
  bool SendChatMessage(const std::string&, const std::string&, const std::string&,
                       const std::string&, const std::string&) override {
    return false;
  }
  bool StoreChatRecord(ChatMessageRecord&) override { return false; }
};

LoggedOutSession g_logged_out;
NoPeers g_no_peers;
CCmsSession* g_session = nullptr;
CCmsPeers* g_peers = nullptr;

}  // namespace

// A pointer obtained earlier does not follow a later SetCmsHost; whoever stored it keeps using the
// old object.
CCmsSession* CmsSession() { return g_session ? g_session : &g_logged_out; }
CCmsPeers* CmsPeers() { return g_peers ? g_peers : &g_no_peers; }

void SetCmsHost(CCmsSession* session, CCmsPeers* peers) {
  g_session = session;
  g_peers = peers;
}
