// The signals that ask the program to end (SIGTERM from the desktop or a
// kill, SIGINT from a terminal, SIGHUP when the terminal goes) end it as
// the exit of its menu does, from the UI thread's event loop: the handler
// itself only writes the signal's number to a pipe; a socket notifier of
// the event loop reads it and calls the owner, which stores what the
// history holds in memory and ends the main window. While an object lives
// the three signals are caught, each once: the same signal again ends the
// program at once, as without the watch. The destructor gives them back
// their former handling. One object at a time; UI thread only.
#pragma once

#include <csignal>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace program {

class TerminationSignals {
 public:
  // onSignal is called on the UI thread with the signal's number.
  explicit TerminationSignals(std::function<void(int)> onSignal);
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;
  // Whether the signals are caught (false when the pipe could not be made).
  bool Watching() const { return notifier_ != nullptr; }

 private:
  static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
  void OnReadable();

  std::function<void(int)> onSignal_;
  int pipe_[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier_;
  struct sigaction former_[3] = {};
};

}  // namespace program
