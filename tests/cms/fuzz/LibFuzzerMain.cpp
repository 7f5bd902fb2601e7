// libFuzzer's entry (clang -fsanitize=fuzzer).
#include "tests/cms/fuzz/FuzzPage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return CMSFuzzPage(data, size);
}
