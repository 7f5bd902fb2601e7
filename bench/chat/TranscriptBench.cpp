// The transcript: appending text items with emoticons (1,000 and 10,000,
// with trimming off and on, reported per item), the 10 ms animation tick
// over 60 items with pictures beside the tick of an empty transcript, and
// one hostile message (10,000 emoticon codes; 28,000 web addresses; one word
// of a megabyte) beside a plain message of the same length, laid out: the run
// ends with the ratios.
#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTextDocument>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "app/chat/ChatWindows.h"
#include "app/chat/BrowManage.h"
#include "app/chat/MessageEdit.h"
#include "app/session/Globals.h"
#include "app/ui/Skin.h"
#include "app/ui/UiRuntime.h"
#include "controls/include/IPictureObject.h"
#include "platform/Clock.h"

namespace {

// A picture control that costs what the container's side costs: one
// reference-counted object per emoticon, a size and a step.
class BenchPicture final : public IPictureObject, public IControlView {
 public:
  // Each interface is handed out through its own static_cast, because the two bases sit at
  // different addresses inside the object. IID_IUnknown gets the IPictureObject address. An
  // unknown id leaves *out untouched and adds no reference.
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (iid == IID_IPictureObject || iid == IID_IUnknown)
      *out = static_cast<IPictureObject*>(this);
    else if (iid == IID_IControlView)
      *out = static_cast<IControlView*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  // The count is copied to a local because refs_ no longer exists once the object has deleted
  // itself.
  ULONG Release() override {
    const ULONG r = --refs_;
    if (!r) delete this;
    return r;
  }
  HRESULT LoadPicture(const std::u16string&) override { return S_OK; }
  HRESULT UnLoad() override { return S_OK; }
  HRESULT IsAnimatedGIF(int32_t* v) override {
    *v = 1;
    return S_OK;
  }
  HRESULT Repaint() override { return Advance(1, nullptr); }
  // Steps add up, and reaching 10 reports one view change, however many tens were passed; the
  // remainder carries over. With ticks_ at 7, 5 steps make 12: one report, ticks_ becomes 2 and
  // left is 8. So left stays within 1 to 10.
  HRESULT Advance(uint32_t steps, uint32_t* left) override {
    ticks_ += steps;
    if (ticks_ >= 10 && site_) site_->OnViewChange();
    ticks_ %= 10;
    if (left) *left = uint32_t(10 - ticks_);
    return S_OK;
  }
  HRESULT SizeChange() override { return S_OK; }
  // The site is kept as a plain pointer with no reference taken, so it must be reset to null
  // before the site goes away. Advance skips the report when it is null.
  HRESULT SetSite(IControlSite* s) override {
    site_ = s;
    return S_OK;
  }
  HRESULT GetExtent(int32_t* cx, int32_t* cy) override {
    *cx = 24;
    *cy = 24;
    return S_OK;
  }
  HRESULT Draw(QPainter*, const QRect&) override { return S_OK; }

 private:
  ULONG refs_ = 1;
  uint64_t ticks_ = 0;
  IControlSite* site_ = nullptr;
};

// The object starts with one reference and QueryInterface adds the caller's, so the Release leaves
// exactly the caller's. If the interface is refused, that same Release deletes the object and the
// error is returned.
HRESULT CreateBenchPicture(const CLSID*, const IID* iid, void** out) {
  auto* p = new BenchPicture;
  const HRESULT hr = p->QueryInterface(*iid, out);
  p->Release();
  return hr;
}

// The host is declared before the edit, so it is built first and destroyed last: the child never
// outlives its parent window.
struct Transcript {
  CWnd host;
  CMessageEdit edit;
  Transcript() {
    host.Create(nullptr, WS_OVERLAPPED, CRect(0, 0, 420, 400), nullptr, 0);
    edit.Create("", WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY, CRect(0, 0, 420, 400), &host,
                IDC_TRANSCRIPT_EDIT);
    edit.EnableLinkNotify(1);
    edit.SetOptions(1, 1);
  }
  // On screen, so that the document is laid out at the view's width.
  void Show() {
    host.ShowWindow(SW_SHOW);
    QApplication::processEvents();
  }
};

// The two emoticon indexes are 7 apart modulo 20, so they always differ: id 15 gives 15 and 2. The
// emoticon table must be set before this is called.
ChatMessageRecord Record(int id) {
  ChatMessageRecord r;
  r.ID = id;
  r.Type = kRecordTypeChat;
  r.Flag = kRecordFlagNew;
  r.Sender = "20002@mur";
  r.SenderNick = "小明";
  r.SendDate = "[2026-12-14] 18:00:00";
  r.Message = std::string("周末一起去爬山吗") + ChatEmoticons().GetShortcut(id % 20) + "好的" +
              ChatEmoticons().GetShortcut((id + 7) % 20);
  return r;
}

void BM_AppendItems(benchmark::State& state) {
  const int n = int(state.range(0));
  // This setting is global and outlasts a benchmark, so each one sets it for itself.
  g_user_record.AutoDelete = int(state.range(1));
  for (auto _ : state) {
    // Building and destroying the transcript falls inside the timed region, spread over the n
    // items.
    Transcript t;
    for (int i = 0; i < n; ++i) t.edit.AddItem(Record(i));
    benchmark::DoNotOptimize(t.edit.GetTextLength());
  }
  // The inverted rate is time per item: 10,000 items in 2 s is 5,000 per second, shown as 0.0002
  // s.
  state.counters["per_item"] = benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate |
                                                                 benchmark::Counter::kInvert);
}
BENCHMARK(BM_AppendItems)
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_AnimationTick(benchmark::State& state) {
  ScopedTestClock clock;
  Transcript t;
  g_user_record.AutoDelete = 1;
  for (int i = 0; i < int(state.range(0)); ++i) t.edit.AddItem(Record(i));
  // One 10 ms step of the pictures' clock each.
  for (auto _ : state) {
    clock.Advance(10);
    t.edit.TickEmoticons();
  }
}
BENCHMARK(BM_AnimationTick)->Arg(0)->Arg(60)->Unit(benchmark::kMicrosecond);

// One message appended to an empty transcript and laid out.
enum MessageKind { kPlainShort, kEmoticons, kPlainLong, kLinks, kLongWord };

// The plain kinds call this function again to learn the length of their hostile partner. The
// recursion ends there, since the hostile kinds build their text directly.
std::string Body(MessageKind kind) {
  std::string s;
  switch (kind) {
    case kEmoticons:
      for (int i = 0; i < 10000; ++i) s += "/wx";
      break;
    case kLinks:
      // Counting from 10000 keeps every number at five digits, so each address with its space
      // takes 30 bytes and the body 840,000.
      for (int i = 0; i < 28000; ++i) s += "http://example.com/page/" + std::to_string(10000 + i) + " ";
      break;
    case kLongWord:
      s.assign(1 << 20, 'x');
      break;
    case kPlainShort:
    case kPlainLong: {
      const size_t length = Body(kind == kPlainShort ? kEmoticons : kLinks).size();
      const std::string words = "the quick brown fox jumps over the lazy dog ";
      while (s.size() < length) s += words;
      // Whole sentences overshoot, so the tail is cut: for 30,000 bytes, 682 sentences of 44 give
      // 30,008. The text is ASCII, so the cut cannot split a character.
      s.resize(length);
      break;
    }
  }
  return s;
}

void BM_OneMessage(benchmark::State& state) {
  const auto kind = MessageKind(state.range(0));
  g_user_record.AutoDelete = 1;
  ChatMessageRecord r = Record(1);
  r.Message = Body(kind);
  for (auto _ : state) {
    state.PauseTiming();
    auto t = std::make_unique<Transcript>();
    t->Show();
    state.ResumeTiming();
    t->edit.AddItem(r);
    // Qt lays text out lazily; asking for the full size makes it finish the layout while the clock
    // runs.
    benchmark::DoNotOptimize(t->edit.Document()->documentLayout()->documentSize());
    QApplication::processEvents();
    state.PauseTiming();
    // Destroyed while timing is paused, so the teardown of a huge document is not counted. Timing
    // must be resumed before the next iteration pauses it again.
    t.reset();
    state.ResumeTiming();
  }
  state.counters["bytes"] = double(r.Message.size());
}
BENCHMARK(BM_OneMessage)
    ->ArgName("kind")
    ->Arg(kPlainShort)
    ->Arg(kEmoticons)
    ->Arg(kPlainLong)
    ->Arg(kLinks)
    ->Arg(kLongWord)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Prints as the console does, then each hostile message against its plain one.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // Aggregates such as means are skipped. With repetitions the names repeat, and the last one
    // reported wins.
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // The keys must match the generated names exactly: the numbers are MessageKind values and the
    // suffix is the registered iteration count. Reordering the enum or changing Iterations breaks
    // the match.
    Ratio("10,000 emoticon codes", "BM_OneMessage/kind:1/iterations:3", "BM_OneMessage/kind:0/iterations:3");
    Ratio("28,000 web addresses", "BM_OneMessage/kind:3/iterations:3", "BM_OneMessage/kind:2/iterations:3");
  }

 private:
  void Ratio(const char* what, const std::string& hostile, const std::string& plain) {
    auto h = times_.find(hostile), p = times_.find(plain);
    // A filtered run may lack either side; then no ratio is printed. The last test avoids dividing
    // by zero.
    if (h == times_.end() || p == times_.end() || p->second <= 0) return;
    std::printf("one message of %s against a plain one of the same length: %.2fx (target: within 10x)\n", what,
                h->second / p->second);
  }
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  // Must precede QApplication, which picks its platform plugin when constructed.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  InitUiRuntime();
  ScopedShellGlobals globals;  // the user's settings among them
  SetAppFolder(UI_SKIN_DIR);
  RegisterControlCreator(CLSID_PictureObject, &CreateBenchPicture);
  BrowManage emoticons;
  SetChatEmoticons(&emoticons);
  const std::string base = std::string(UI_SKIN_DIR) + "\\Image\\Brow";
  emoticons.Load((base + "\\brow.ini").c_str(), base.c_str());
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // The global pointer refers to a local of main, so it is cleared before that object is
  // destroyed.
  SetChatEmoticons(nullptr);
  ShutdownUiRuntime();
  return 0;
}
