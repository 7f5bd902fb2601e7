// iksemel's functions when libiksemel.so.3 cannot be loaded (in a child
// process that finds a stand-in without them, FakeIksemel.c).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "core/Xml.h"
#include "tests/support/MissingIksemel.h"

namespace {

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
  testsupport::MissingIksemel missing;
  EXPECT_EXIT(std::exit(CallWithoutTheLibrary()), testing::ExitedWithCode(0),
              testsupport::MissingIksemel::kMessage);
}

}  // namespace
