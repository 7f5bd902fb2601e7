// A main window that records what the other windows ask of it, registered
// for the life of the object.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/session/Neighbours.h"
#include "app/ui/WinTypes.h"

namespace testsupport {

// Registers itself as the main window and turns the requests it receives into data that a test can
// inspect afterwards. Most requests become one text line in log, a fixed word followed by the
// arguments that matter, so their relative order is kept. Contact card requests go to cards
// instead, and nickname refreshes leave both a log line and an address. The few queries are
// answered from members the test sets, and Lines picks out log entries by how they begin.
class RecordingMainWindow : public IMainWindow {
 public:
  struct Card {
    std::string jid;
    // Tells a call without a point from one at 0,0, since point holds 0,0 in both cases.
    bool hasPoint = false;
    POINT point{0, 0};
    int leftOf = 0;
  };
  RecordingMainWindow() { neighbours::SetMainWindow(this); }
  ~RecordingMainWindow() override { neighbours::SetMainWindow(nullptr); }
  // The registered address is that of this object, so a copy would record nothing the windows
  // send.
  RecordingMainWindow(const RecordingMainWindow&) = delete;
  RecordingMainWindow& operator=(const RecordingMainWindow&) = delete;

  void ShowContactCard(const std::string& jid, const POINT* point, int leftOf) override {
    // The point is copied by value, so the record stays good after the caller's POINT is gone.
    // Nothing is added to log here.
    cards.push_back(Card{jid, point != nullptr, point ? *point : POINT{0, 0}, leftOf});
  }
  void SetNickRefreshPending(const std::string& jid) override {
    // Both records are made before the callback runs, so onNickRefresh already sees this request
    // in log and in nickRefreshJids. The log line carries no address.
    log.push_back("nick-refresh");
    nickRefreshJids.push_back(jid);
    if (onNickRefresh) onNickRefresh();
  }
  void ClearVoiceQueue() override { log.push_back("voice-queue-cleared"); }
  // The return is a reference, so an unset pointer cannot be passed on; the base class supplies
  // the panel then.
  IContactPanel& ContactPanel() override { return contactPanel ? *contactPanel : IMainWindow::ContactPanel(); }
  CAutoLoginDB* AutoLoginAccounts() override { return accounts; }

  // What the session tells the frame, one line each.
  void ShowBox(const std::string& text) override { log.push_back("box " + text); }
  void ShowNote(const std::string& text) override { log.push_back("note " + text); }
  void Alert(const std::string& text) override { log.push_back("alert " + text); }
  void SessionOpened(const std::string& user) override { log.push_back("opened " + user); }
  void LoginRefused(const std::string& text) override { log.push_back("refused " + text); }
  void ClientFailed(const std::string& text) override { log.push_back("client-failed " + text); }
  void LoginUnreachable(const std::string& text) override { log.push_back("unreachable " + text); }
  void ConnectionLost(const std::string& text) override { log.push_back("lost " + text); }
  void ConnectionClosed() override { log.push_back("closed"); }
  void ShowMainPanel() override { log.push_back("main-panel"); }
  void ShowOwnShowState(int show) override { log.push_back("show-state " + std::to_string(show)); }
  void ShowOwnNickName(const std::string& nick) override { log.push_back("nick " + nick); }
  void ShowOwnSignature(const std::string& sign) override { log.push_back("signature " + sign); }
  // The tray requests are only logged; trayShown keeps whatever value the test gave it.
  void StartTrayFlash() override { log.push_back("tray-flash"); }
  void StopTrayFlash() override { log.push_back("tray-stop"); }
  void StopTrayAfterReading() override { log.push_back("tray-read"); }
  void UpdateTrayIcon() override { log.push_back("tray-icon"); }
  void OpenContentPage(const std::string& address) override { log.push_back("page " + address); }
  bool TrayShown() override { return trayShown; }
  HWND Handle() override { return handle; }
  void AskAttention() override { log.push_back("attention"); }
  // Only the sender's full address is logged, so a test cannot check the message body through this
  // line.
  void ShowMessagePopup(const ChatMessageRecord& r) override { log.push_back("popup " + r.Sender.Full()); }
  void ShowNoticePopup(const ViewMessageRecord& r) override { log.push_back("notice-popup " + r.Sender.Full()); }
  // The unnamed int is dropped: the line holds just the address and the text.
  void ShowOnlineNotice(const std::string& jid, int, const std::string& text) override {
    log.push_back("online " + jid + " " + text);
  }
  void ComeForward() override { log.push_back("forward"); }
  void Logoff(int exit) override { log.push_back("logoff " + std::to_string(exit)); }
  void LoggedInElsewhere(const std::string& text) override { log.push_back("elsewhere " + text); }
  void OfferNewVersion(const std::string& version, const std::string& link, bool force) override {
    // Version 5 with link L gives "version 5 L", and "version 5 L force" when force is set.
    log.push_back("version " + version + " " + link + (force ? " force" : ""));
  }
  void ShowSearchHit(const VcardInfo& hit, bool onlyWhenShown) override {
    // The flag picks the first word: true logs "search-row", false "search-answer".
    // Lines("search-") collects both kinds in order.
    log.push_back(std::string(onlyWhenShown ? "search-row " : "search-answer ") + hit.jid);
  }
  void ShowCard(const VcardInfo& card) override { log.push_back("card " + card.jid); }

  // The log's lines that begin with prefix.
  std::vector<std::string> Lines(const std::string& prefix) const {
    std::vector<std::string> out;
    // Searching back from position 0 can match only at the start, so "popup " does not find
    // "notice-popup" lines. A bare "nick" finds both "nick-refresh" and "nick Ann"; add the space
    // to get nicknames alone. An empty prefix returns the whole log.
    for (const auto& l : log)
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }

  // The contact panel of the main window's tab, when a test gives one.
  IContactPanel* contactPanel = nullptr;
  // The accounts of automatic login, when a test gives them.
  CAutoLoginDB* accounts = nullptr;
  // Starts as true, so a test of a hidden tray has to clear it first.
  bool trayShown = true;
  // The main window's own window, when a test gives one.
  HWND handle = nullptr;

  std::function<void()> onNickRefresh;
  // Filled by ShowContactCard alone; ShowCard writes a "card" line to log instead.
  std::vector<Card> cards;
  // The order of requests, shared with doubles of other services.
  std::vector<std::string> log;
  std::vector<std::string> nickRefreshJids;  // the addresses of SetNickRefreshPending
};

}  // namespace testsupport
