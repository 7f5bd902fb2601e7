// GBK <-> UTF-8 of 1 MiB of mixed Chinese and ASCII text through the text
// helpers, beside one bare iconv call over the same buffer.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <string>

#include "core/Text.h"

namespace {

const std::string& GbkText() {
  static const std::string text = [] {
    const std::string sample = "中文消息 hello world，你好世界！Murmora 群聊 <b>abc</b> 12345 ";
    // Whole samples are appended until 1 MiB is reached, so no double-byte character is cut at the
    // end and the text runs over by less than one sample.
    std::string t;
    while (t.size() < (size_t(1) << 20)) t += sample;
    return t;
  }();
  return text;
}

const std::string& Utf8Text() {
  // Made by the helper under test, once, on the first call; callers fetch it before their timed
  // loops.
  static const std::string text = AnsiToUtf8(GbkText());
  return text;
}

void Bare(benchmark::State& state, const char* to, const char* from, const std::string& in) {
  iconv_t cd = iconv_open(to, from);
  // iconv_open reports failure as -1 cast to iconv_t, not as null.
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    state.SkipWithError("iconv_open failed");
    return;
  }
  // Room for the worst case here: a two-byte GBK character grows to three bytes in UTF-8, 1.5
  // times, and ASCII stays at one. The other direction shrinks.
  std::string out(in.size() * 2, '\0');
  for (auto _ : state) {
    // Puts the descriptor back in its initial state, since one descriptor serves all iterations.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // iconv advances both pointers and lowers both counts, so all four are set anew; otherwise the
    // second iteration would find no input left.
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(out.data());
  }
  iconv_close(cd);
  // Counts input bytes, so the two directions divide by different sizes for the same text.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void BM_GbkToUtf8_BareIconv(benchmark::State& state) { Bare(state, "UTF-8", "CP936", GbkText()); }

void BM_GbkToUtf8_AnsiToUtf8(benchmark::State& state) {
  const std::string& in = GbkText();
  for (auto _ : state) {
    std::string out = AnsiToUtf8(std::string_view(in));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void BM_GbkToUtf8_AnsiToUtf8Into(benchmark::State& state) {
  const std::string& in = GbkText();
  // Kept across iterations, so its storage can be reused, unlike the fresh string of the returning
  // form.
  std::string out;
  for (auto _ : state) {
    // No length goes with the pointer, so the text must hold no zero byte.
    AnsiToUtf8(in.c_str(), out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void BM_Utf8ToGbk_BareIconv(benchmark::State& state) { Bare(state, "CP936", "UTF-8", Utf8Text()); }

void BM_Utf8ToGbk_Utf8ToAnsi(benchmark::State& state) {
  const std::string& in = Utf8Text();
  for (auto _ : state) {
    std::string out = Utf8ToAnsi(std::string_view(in));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void BM_Utf8ToGbk_Utf8ToAnsiInto(benchmark::State& state) {
  const std::string& in = Utf8Text();
  // Outside the loop for the same reuse as in the GBK to UTF-8 case.
  std::string out;
  for (auto _ : state) {
    Utf8ToAnsi(in.c_str(), out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

BENCHMARK(BM_GbkToUtf8_BareIconv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GbkToUtf8_AnsiToUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GbkToUtf8_AnsiToUtf8Into)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf8ToGbk_BareIconv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf8ToGbk_Utf8ToAnsi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf8ToGbk_Utf8ToAnsiInto)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
