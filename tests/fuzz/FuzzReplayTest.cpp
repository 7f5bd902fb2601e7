// Every reader's fuzz entry in one program: the entries that come with their
// own replay (seeds and mutations as a test of their folder) run it here
// too; the drivers of the others are called as their programs would be.
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs a fuzz driver's main with the given arguments.
int RunDriver(int (*driver)(int, char**), std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return driver(int(args.size()), argv.data());
}

}  // namespace

#ifdef FUZZ_NEVARO
int NevaroFuzzEntryMain(int argc, char** argv);
TEST(FuzzReplay, LocationServiceAnswers) {
  EXPECT_EQ(RunDriver(&NevaroFuzzEntryMain, {"nevaro_fuzz", "-runs=20000"}), 0);
}
#endif

#ifdef FUZZ_CMSPAGE
int CmsPageFuzzEntryMain(int argc, char** argv);
TEST(FuzzReplay, ContentPageCorpus) {
  EXPECT_EQ(RunDriver(&CmsPageFuzzEntryMain, {"cms_fuzz_replay", CMS_FUZZ_CORPUS}), 0);
}
#endif

#ifdef FUZZ_CMSACTION
int CmsActionFuzzEntryMain();
TEST(FuzzReplay, PageActions) { EXPECT_EQ(CmsActionFuzzEntryMain(), 0); }
#endif
