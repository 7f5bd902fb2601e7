// What the browser window's tests share: one QApplication with the UI
// runtime and the program's skin (offscreen), recording doubles of the
// browser's host interfaces, and helpers to pump the UI and write PNGs.
#pragma once

#include <QImage>
#include <functional>
#include <string>
#include <vector>

#include "app/cms/window/CmsHost.h"
#include "app/ui/Menu.h"
#include "app/ui/Services.h"
#include "app/ui/Wnd.h"
#include "tests/support/TestSupport.h"
#include "tests/support/qt/QtTestEnv.h"

namespace cmswtest {

class RecordingSession : public CCmsSession {
 public:
  std::string user = "10001";
  std::string sessionId = "S1D";
  int nevaroState = 2;
  std::string communityHome = "community/home";
  std::string newsHome = "news/home";
  std::string cmsHost = "127.0.0.1";
  int cmsPort = 0;
  std::vector<std::string> serviceHosts = {"zavi.example"};
  int murState = 2;
  std::string ownJid = "10001@mur/Zavi";
  bool hasLocation = false;
  int x = 0, y = 0;
  int model = 0;
  int blogs = 0;
  std::vector<std::pair<size_t, std::string>> portraits;  // size, extension

  std::string NevaroUser() override { return user; }
  std::string NevaroSessionID() override { return sessionId; }
  int NevaroState() override { return nevaroState; }
  std::string CommunityHome() override { return communityHome; }
  std::string NewsHome() override { return newsHome; }
  bool CmsServer(std::string& host, int& port) override {
    host = cmsHost;
    port = cmsPort;
    return true;
  }
  bool IsServiceHost(const std::string& host) override;
  int MurState() override { return murState; }
  std::string OwnJid() override { return ownJid; }
  bool Location(int& ox, int& oy) override {
    ox = x;
    oy = y;
    return hasLocation;
  }
  int TransportModel() override { return model; }
  void WriteBlog() override { ++blogs; }
  int PostPortrait(const std::vector<uint8_t>& data, const std::string& extension) override {
    portraits.emplace_back(data.size(), extension);
    return 1;
  }
};

class RecordingPeers : public CCmsPeers {
 public:
  // What the picker answers: false cancels.
  bool pickOk = false;
  std::vector<std::string> picked;
  std::vector<int> pickLimits;
  std::vector<std::string> events;  // "add jid|text", "chat jid 0|1", "group a;b"
  struct Sent {
    std::string from, to, cc, body, page;
  };
  std::vector<Sent> sent;
  std::vector<ChatMessageRecord> stored;
  // What sending and storing answer (a lost connection, a full disk).
  bool sendOk = true;
  bool storeOk = true;

  bool PickContacts(int limit, std::vector<std::string>& jids) override {
    pickLimits.push_back(limit);
    if (pickOk) jids = picked;
    return pickOk;
  }
  void AddContact(const std::string& jid, const std::string& text) override {
    events.push_back("add " + jid + "|" + text);
  }
  void OpenChat(const std::string& jid, bool fromPicker) override {
    events.push_back("chat " + jid + (fromPicker ? " 1" : " 0"));
  }
  void OpenGroupChat(const std::vector<std::string>& jids) override;
  bool SendChatMessage(const std::string& from, const std::string& to, const std::string& cc,
                       const std::string& body, const std::string& page) override {
    if (!sendOk) return false;
    sent.push_back({from, to, cc, body, page});
    return true;
  }
  bool StoreChatRecord(ChatMessageRecord& record) override {
    if (!storeOk) return false;
    stored.push_back(record);
    return true;
  }
};

// Binds fresh doubles for the life of the object.
struct BoundHost {
  BoundHost();
  ~BoundHost();
  RecordingSession session;
  RecordingPeers peers;
};

// Message boxes answered with answer and recorded while one lives.
using testsupport::BoxRecorder;

// Runs the UI until pred() holds (real time bound).
bool PumpUntil(const std::function<bool()>& pred, unsigned timeoutMs = testsupport::kLongWaitMs);
// Paints the window as the screen shows it.
using testsupport::Grab;
// Writes the image as ui-samples/<name>.png under the build folder.
using testsupport::SaveSample;
// UTF-8 bytes of a u8"" literal.
inline std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

}  // namespace cmswtest
