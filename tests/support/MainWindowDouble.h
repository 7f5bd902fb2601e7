// A main window that records what the other windows ask of it, registered
// for the life of the object.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/session/Neighbours.h"
#include "app/ui/WinTypes.h"

namespace testsupport {

class RecordingMainWindow : public IMainWindow {
 public:
  struct Card {
    std::string jid;
    bool hasPoint = false;
    POINT point{0, 0};
    int leftOf = 0;
  };
  RecordingMainWindow() { neighbours::SetMainWindow(this); }
  ~RecordingMainWindow() override { neighbours::SetMainWindow(nullptr); }
  RecordingMainWindow(const RecordingMainWindow&) = delete;
  RecordingMainWindow& operator=(const RecordingMainWindow&) = delete;

  void ShowContactCard(const std::string& jid, const POINT* point, int leftOf) override {
    cards.push_back(Card{jid, point != nullptr, point ? *point : POINT{0, 0}, leftOf});
  }
  void SetNickRefreshPending() override {
    log.push_back("nick-refresh");
    if (onNickRefresh) onNickRefresh();
  }
  void ClearVoiceQueue() override { log.push_back("voice-queue-cleared"); }
  IContactPanel& ContactPanel() override { return contactPanel ? *contactPanel : IMainWindow::ContactPanel(); }

  // The contact panel of the main window's tab, when a test gives one.
  IContactPanel* contactPanel = nullptr;

  std::function<void()> onNickRefresh;
  std::vector<Card> cards;
  // The order of requests, shared with doubles of other services.
  std::vector<std::string> log;
};

}  // namespace testsupport
