// Fuzz target of the location service's readers: every answer the client
// reads from the network (allocation, login, queued answers, portrait, the
// around-me lists) and the link host check.
//
// Built with clang and -fsanitize=fuzzer (MURMORA_FUZZ) it is a libFuzzer
// target; otherwise a small driver below feeds it mutations of well-formed
// answers (or the files named on the command line), so that CTest runs it.
#include <iksemel.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "nevaro/NevaroClient.h"
#include "nevaro/NevaroProtocol.h"
#include "nevaro/NevaroXml.h"

// Feeds one input to each reader in turn and expects only that none of them crashes; the results
// are not looked at. Text that parses as XML also goes to the four list readers, whatever its root
// is called. Under libFuzzer the library calls this function; otherwise main calls it, either with
// the named files or with the seeds changed by Mutate.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  NevaroAllotAnswer allot;
  std::string error;
  ParseNevaroAllot(text, allot, error);
  int code = 0;
  ParseNevaroLogin(text, code, error);
  ParseNevaroReply(text);
  std::string result;
  ParseNevaroPortrait(text, result);
  NevaroLinkHost(text);

  // Being static, it carries records and paging from one input to the next, so a failure may
  // depend on the inputs before it.
  static CNevaroClient client;  // never connected: only its readers run
  // A null tree means the text was not well-formed, and the list readers are left out.
  if (nevaro::IksPtr tree = nevaro::ParseXml(text)) {
    client.ParseBuddies(tree.get(), 0);
    client.ParseHomes(tree.get(), 1);
    client.ParseUgcs(tree.get(), 0);
    client.ParseEvents(tree.get(), 1);
  }
  return 0;
}

#ifndef MURMORA_LIBFUZZER
namespace {

// One well-formed sample for each kind of answer, and a link for the host check. The buddies
// sample mixes children of all four lists, since all four readers get the same tree.
const char* const kSeeds[] = {
    "<?xml version='1.0' encoding='utf-8'?><allot result='Ok' id='S1' timer='300'>"
    "<hash min='1' max='50' hash='0123456789abcdef0123456789abcdef01234567'/><services>"
    "<map64>http://h/m</map64><login>http://h/l</login><keepalive>k</keepalive>"
    "<unreadflag>u</unreadflag><location>l</location><around>a</around><findcity>f</findcity>"
    "<taglist>t</taglist><weather>w</weather><portrait>p</portrait><photo>ph</photo>"
    "<dict>d</dict><CMS><home>h</home><news>n</news><SNS>s</SNS><UGC>u</UGC>"
    "<config>c</config><bottom>b</bottom></CMS><WEB><location>l</location>"
    "<myspace>m</myspace><home>h</home><config>c</config><usermap>u</usermap>"
    "<profile>p</profile><compose>c</compose></WEB></services></allot>",
    "<login result='Error' code='412'><message>m</message></login>",
    "<location x='1' y='2'><newcell mcc='460' mnc='0' lac='1' id='2'/></location>",
    "<unreadflag><buddy jid='1' unread='2'/><buddy/></unreadflag>",
    "<findcity><city name='c' x='1' y='2' zoom='3'/></findcity>",
    "<taglist><tag>a&amp;b</tag><tag/></taglist>",
    "<portrait result='ok'/>",
    "<buddies begin='1' end='20' total='40'><buddy type='self' name='a&amp;b' icon='3'>"
    "<location x='1' y='2' time='t' desc='d'/></buddy><home title='x'/><ugc id='1'/>"
    "<event schedule='s'/></buddies>",
    "http://user@host.example:80/path?q",
};

std::string Mutate(std::string s, std::mt19937& rng) {
  // Characters with a meaning in XML or links, plus a zero byte and two non-ASCII ones. The zero
  // sits inside the array, so its length must come from sizeof, less the closing zero.
  static const char kBytes[] = "<>/'\"&;=?! \x00\xff\x80";
  const int edits = 1 + int(rng() % 4);
  for (int i = 0; i < edits; ++i) {
    // An empty string would mean a modulo by zero. Position 0 is still valid for the inserts, so a
    // string cut to nothing can grow again.
    const size_t pos = s.empty() ? 0 : rng() % s.size();
    switch (rng() % 5) {
      case 0: s.resize(pos); break;                                     // truncate
      case 1: if (!s.empty()) s[pos] = char(rng()); break;             // flip
      case 2: s.insert(pos, 1, kBytes[rng() % (sizeof kBytes - 1)]); break;
      // Removes 1 to 8 characters; erase stops at the end of the string by itself.
      case 3: if (!s.empty()) s.erase(pos, 1 + rng() % 8); break;
      case 4: s.insert(pos, s.substr(pos, rng() % 16)); break;          // repeat
    }
  }
  return s;
}

}  // namespace

// nevaro_fuzz [-runs=N] [files...]
int main(int argc, char** argv) {
  long runs = 20000;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("-runs=", 0) == 0) {
      runs = std::stol(a.substr(6));
    } else {
      std::ifstream f(a, std::ios::binary);
      inputs.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
  }
  for (const std::string& in : inputs)
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(in.data()), in.size());
  // Named files replace the mutations, so -runs has no effect beside them.
  if (!inputs.empty()) return 0;
  // The fixed seed makes every run try the same inputs, so a failure can be repeated.
  std::mt19937 rng(20240601);
  for (long i = 0; i < runs; ++i) {
    // Takes the nine seeds in turn: input 9 starts from the first again, with fresh edits and not
    // on top of earlier ones.
    std::string s = Mutate(kSeeds[i % std::size(kSeeds)], rng);
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  }
  std::printf("%ld inputs\n", runs);
  return 0;
}
#endif
