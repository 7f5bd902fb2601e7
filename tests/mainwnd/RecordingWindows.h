// Recording doubles of the windows the main dialog opens through the
// neighbour interfaces: chat windows (tests/support/RecordingChatViews.h) and
// the contact card. Each records the calls it gets as text lines.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/session/Neighbours.h"
#include "app/ui/Wnd.h"
#include "tests/support/RecordingChatViews.h"

namespace mainwndtest {

using testsupport::MakeRecordingView;
using testsupport::RecordingView;
using testsupport::RecordingViews;

// The contact card: a real popup window (so it can be placed and hidden)
// recording what fills and shows it.
class RecordingCard : public IContactCard {
 public:
  explicit RecordingCard(std::vector<std::string>* log) : log_(log) {}
  CWnd* GetWnd() override { return &wnd_; }
  void Create(const RECT& rect) override {
    const CRect r(rect);
    log_->push_back("create " + std::to_string(r.Width()) + "x" + std::to_string(r.Height()));
    wnd_.CreateEx(0, "card", WS_POPUP, rect, nullptr, 0);
  }
  void SetUser(const VcardInfo& v) override {
    log_->push_back("user " + v.jid + " " + v.nick + " sex " + std::to_string(v.sex) + " age " +
                    std::to_string(v.age) + " icon " + std::to_string(v.icon) + " pic " + std::to_string(v.pic));
  }
  void Show() override {
    log_->push_back("show");
    wnd_.ShowWindow(SW_SHOWNOACTIVATE);
  }

 private:
  std::vector<std::string>* log_;
  CWnd wnd_;
};

}  // namespace mainwndtest
