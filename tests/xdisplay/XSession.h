// What the real-display tests run beside themselves: a virtual X display
// (Xvfb) on a display number it picks itself, programs started on it with
// pipes to their standard input and output, and xdotool for the user's
// input. Every child dies with the test process (and is ended and reaped by
// its owner), so no display or gallery outlives a run.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace xdisplay {

// A program started with its standard input and output on pipes.
class Child {
 public:
  Child() = default;
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Starts argv[0] (searched in PATH) with extra environment entries
  // ("NAME=value"). extraFd, when >= 0, is kept open in the child.
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             int extraFd = -1);
  bool Running();
  // Writes one line to its standard input.
  bool Send(const std::string& line);
  // The next line of its standard output within timeoutMs, or false.
  bool ReadLine(std::string* line, int timeoutMs);
  // Ends it: closes its input, then SIGTERM, then SIGKILL after graceMs.
  void Stop(int graceMs = 2000);
  // Waits for it to end by itself; its exit code, or -1.
  int Wait(int timeoutMs);
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
  int status_ = -1;
};

// The virtual display.
class VirtualDisplay {
 public:
  ~VirtualDisplay() { Stop(); }
  // Starts Xvfb on a free display number; false when it cannot start.
  bool Start(int width = 1280, int height = 1024);
  void Stop();
  // ":<n>"
  const std::string& Name() const { return name_; }

 private:
  Child server_;
  std::string name_;
};

// Runs xdotool with the arguments on the display; true when it ended with 0.
bool XdoTool(const std::string& display, const std::vector<std::string>& args);

// The display the tests run on (set by main).
const std::string& TestDisplay();
void SetTestDisplay(const std::string& name);

}  // namespace xdisplay
