#!/usr/bin/env bash
# Builds the libFuzzer target of the content-page engine with clang and its
# address and undefined-behaviour sanitizers:
#   tests/cms/fuzz/build-fuzzer.sh [output]
# then, for example:
#   output -max_total_time=60 -dict=tests/cms/fuzz/page.dict new-corpus tests/cms/fuzz/corpus
# (the first folder receives what the fuzzer finds). corpus/ holds the page
# builder's seeds (named; bin/cms_fuzz_seeds writes them again) and inputs an
# earlier fuzzing run found (named by their hash); the cms_fuzz_replay test
# runs them all under the sanitizers.
# The engine and its helpers hold no non-ASCII narrow literals, so they build
# without the GBK execution character set that clang lacks.
set -euo pipefail
cd "$(dirname "$0")/../../.."
out=${1:-build-fuzz/cms_fuzz_page}
mkdir -p "$(dirname "$out")"
CXX=${CXX:-clang++}
"$CXX" -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer \
  -I. \
  app/cms/engine/*.cpp tests/cms/support/*.cpp \
  tests/cms/fuzz/FuzzPage.cpp tests/cms/fuzz/LibFuzzerMain.cpp \
  core/Text.cpp platform/Path.cpp \
  -o "$out"
echo "built $out"
