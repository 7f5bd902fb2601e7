// For a death test whose child runs without iksemel: the child, the test
// program started afresh, finds the stand-in libiksemel.so.3 of
// tests/core (none of iksemel's functions in it) first on its library path,
// and every iksemel function fails in it. The test's own process keeps the
// library it has.
#pragma once

#include <cstdlib>
#include <string>

namespace testsupport {

class MissingIksemel {
 public:
  MissingIksemel() {
    if (const char* old = std::getenv("LD_LIBRARY_PATH")) old_ = old, had_ = true;
    ::setenv("LD_LIBRARY_PATH", FAKE_IKSEMEL_DIR, 1);
  }
  ~MissingIksemel() {
    if (had_)
      ::setenv("LD_LIBRARY_PATH", old_.c_str(), 1);
    else
      ::unsetenv("LD_LIBRARY_PATH");
  }
  MissingIksemel(const MissingIksemel&) = delete;
  MissingIksemel& operator=(const MissingIksemel&) = delete;

  // The one line the child writes on stderr.
  static constexpr const char* kMessage =
      "^zavi: cannot load libiksemel\\.so\\.3: [^\n]*fakeiksemel/libiksemel\\.so\\.3: "
      "undefined symbol: iks_stack_new\n$";

 private:
  std::string old_;
  bool had_ = false;
};

}  // namespace testsupport
