// iksemel's functions when libiksemel.so.3 cannot be loaded: the child
// process of each case starts with a stand-in of that name first on its
// library path (FakeIksemel.c, none of iksemel's functions in it).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/Xml.h"

namespace {

// Sets an environment variable for the life of the object; a death test's
// child started afresh inherits it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    ::setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (had_)
      ::setenv(name_, old_.c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

// Every call fails as iksemel reports failure; 0 when all did. A call that
// did otherwise is named on stderr.
int CallWithoutTheLibrary() {
  int wrong = 0;
  auto expect = [&](bool ok, const char* what) {
    if (!ok) {
      std::fprintf(stderr, "unexpected: %s\n", what);
      ++wrong;
    }
  };
  int err = IKS_OK;
  expect(iks_tree("<a/>", 0, &err) == nullptr && err == IKS_NOMEM, "iks_tree");
  expect(iks_new("a") == nullptr, "iks_new");
  expect(iks_stack_new(64, 64) == nullptr, "iks_stack_new");
  expect(iks_sax_new(nullptr, nullptr, nullptr) == nullptr, "iks_sax_new");
  expect(iks_parse(nullptr, "<a/>", 4, 1) == IKS_NOMEM, "iks_parse");
  expect(iks_type(nullptr) == IKS_NONE, "iks_type");
  expect(iks_cdata_size(nullptr) == 0, "iks_cdata_size");
  expect(iks_base64_decode("YQ==") == nullptr, "iks_base64_decode");
  iks_delete(nullptr);
  iks_free(nullptr);
  // The project's document reader sees a document it cannot read.
  expect(!ParseXml("<a b='c'/>"), "ParseXml");
  return wrong;
}

TEST(IksemelLibraryDeathTest, MissingFunctionsFailEveryCallAfterOneLineOnStderr) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScopedEnv path("LD_LIBRARY_PATH", FAKE_IKSEMEL_DIR);
  EXPECT_EXIT(std::exit(CallWithoutTheLibrary()), testing::ExitedWithCode(0),
              "^zavi: cannot load libiksemel\\.so\\.3: [^\n]*fakeiksemel/libiksemel\\.so\\.3: "
              "undefined symbol: iks_stack_new\n$");
}

}  // namespace
