// Writes the seed corpus of the content-page fuzz target into a folder: one
// page per opcode family and edge case, each behind the three control bytes
// of the fuzz entry (view size, chunk size, script length) and a script.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cms/support/PageBuilder.h"

using namespace cmstest;

namespace {

// The name becomes part of a file name, so it must be unique among the seeds, or a later one
// overwrites an earlier one.
struct Seed {
  std::string name;
  std::string page;
};

std::string Control(uint8_t view, uint8_t chunk, const std::string& script) {
  std::string s;
  s.push_back(static_cast<char>(view));
  s.push_back(static_cast<char>(chunk));
  // The length has to fit one byte, and the fuzz entry takes at most 32 script bytes; any beyond
  // that would be read as the start of the page.
  s.push_back(static_cast<char>(script.size()));
  return s + script;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s folder\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  // The result is not looked at, so an existing folder is simply used. Only one level is made: the
  // parent has to exist.
  mkdir(dir.c_str(), 0755);
  std::vector<Seed> seeds;
  auto add = [&](const std::string& name, const PageBuilder& p) { seeds.push_back({name, p.Bytes()}); };
  {
    PageBuilder p;
    p.Begin("text").Text("hello world").Text(u8"中文字符 mixed").Break().BlankLine().EndPage();
    add("text", p);
  }
  {
    PageBuilder p;
    p.Header({0, 0, 0, 1, 5, 0}).Name("head#a").Title("t").Alert("al").Mark().Head();
    // One style is defined, then indexes far outside it, -5 and 100, are selected.
    p.Anchor("a").Style(0x55, {1, 2, 3}).SelectStyle(1).SelectStyle(-5).SelectStyle(100);
    p.Para(0x0101, 1, {1, 1, 1}).Text("indented").Para(0x0200).Text("right").EndPage();
    add("head_styles", p);
  }
  {
    PageBuilder p;
    p.Begin("links").Link(1, "http://a", "c,a", "prompt", "", "n", 'd').Text("L1").End();
    // The target "#top" has no anchor on this page, which takes the road of a missing anchor.
    p.Link(0, "#top", "x").Text("L2").End().Link(2, "t", "hidden").Text("no").End();
    p.Link(1, "action:x", "", "", "sure", "", 0).Image(0, 1, 10, 10, "i", "[i]").End();
    p.Link(1, "sms:1").Text("s").End().Link(1, "wtai://wp/mc;1").Text("p").End().EndPage();
    add("links", p);
  }
  {
    PageBuilder p;
    p.Begin("lists");
    for (uint8_t kind = 0; kind < 5; ++kind) {
      p.List(7, kind, kind);
      for (int i = 0; i < 7; ++i) p.ListItem().Link(1, "#x").Text("item").End().End();
    }
    p.EndPage();
    add("lists", p);
  }
  {
    PageBuilder p;
    p.Begin("table").Table(2, 3, 1);
    for (int i = 0; i < 6; ++i) p.Cell(i == 2 ? 0 : 40, i & 1).Text("cell text here").End();
    // The second table declares a zero count and still gets a cell.
    p.Table(1, 0).Cell(0, 1).Text("zero").End().Rule().EndPage();
    add("table", p);
  }
  {
    PageBuilder p;
    p.Begin("blocks").Block(0, 0, 0, 1, {1, 2, 3}).Text("top").End();
    p.Block(1, 0, 0, 0, {1, 2, 3}).Text("bottom").End().Block(9, 0, 0, 0, {}).End();
    p.Marquee(1, {1, 2, 3}, 1, 12, 2).Text("marquee").End().List(1, 0, 2).ListItem();
    p.Link(1, "x").Text("ticker text that is long enough to scroll").End().End().EndPage();
    add("blocks_marquee", p);
  }
  {
    PageBuilder p;
    p.Begin("images").Image(0, 1, 20, 20, "a", "[a]").Image(0, 1, 0, 0, "b", "");
    p.Image(255, 2, 5, 5, "c", "").Image(1, 3, 4, 4, "d", "PNGDATA").Image(0, 4, 0, 0, "e?x", "[e]");
    // The list declares two items, but only one is written before the page ends.
    p.List(2, 0, 4).ListItem().Image(1, 5, 30, 30, "g", "G").Text("cap").End().EndPage();
    add("images", p);
  }
  {
    PageBuilder p;
    p.Begin("form").Form("f", 1, 2, "http://t").Button('a', 0, "go", "").Button('r', 0, "", "R");
    p.Button('b', 0, "", "").Check('c', 0, 1, "c", "").Check('o', 0, 1, "r", "1");
    p.Check('o', 0, 0, "r", "2").TextD(0, 0, "d", "text").Hidden("h", "v").Field('j', 0, "j", "");
    p.Field('l', 0, "l", "x").TextM(0, 0, 0, 0, "m", "").TextPX('p', 0, 0, 3, 0, 0, "p", "pw");
    p.TextPX('x', 0, 0, 120, 0, 0, "x", u8"值").Select(0, 0, "s").Option(0, "1", "one");
    p.Option(0, "2", "two").TextY(0, "y", "").End().EndPage();
    add("form", p);
  }
  {
    PageBuilder p;
    p.Begin("cont").Image(0, 1, 8, 8, "w", "[w]").EndPage();
    // The second header repeats the page name and the image name "w", this time with image data,
    // so the stream holds a page and its continuation.
    p.Header({0, 0, 1}).Name("cont").Image(1, 0, 8, 8, "w", "IMG").ContinuationHead().EndPage();
    add("continuation", p);
  }
  {
    PageBuilder p;
    // Two pages stand back to back in one stream, and the second ends with Stop in place of
    // EndPage.
    p.Begin("two").Text("1").EndPage().Begin("two2").Text("2").Stop();
    add("two_pages_stop", p);
  }
  {
    PageBuilder p;
    p.Begin("wrap");
    std::string para;
    // Every third piece is Chinese without spaces, the others are words with a space, so lines
    // have to wrap in both kinds of text.
    for (int i = 0; i < 40; ++i) para += i % 3 ? "word " : reinterpret_cast<const char*>(u8"汉字");
    p.Text(para).Para(0x0100).Text(para).EndPage();
    add("wrap", p);
  }
  // One script for each value of v. By op % 14 the second reads Down, Down, Activate, Up, Right,
  // Left, Tick, Draw; in the third, 0x37 is 55 and gives 13, Draw. The explicit lengths are needed
  // because the third starts with a NUL, which would end a plain C string at once.
  const std::string scripts[] = {"", std::string("\x02\x02\x06\x03\x05\x04\x08\x0d", 8),
                                 std::string("\x00\x01\x06\x37\x0c\x2c\x08\x08\x09\x0a\x0b", 11)};
  int n = 0;
  for (const Seed& s : seeds) {
    for (int v = 0; v < 3; ++v) {
      // Decoded by the fuzz entry, 4 is a view of 240 by 0, 0x12 (18 % 6 = 0, 18 >> 3 = 2) is 0 by
      // 245, and 0x0B is 1024 by 20. Changing its tables changes what these bytes mean.
      uint8_t view = static_cast<uint8_t>(v == 0 ? 4 : v == 1 ? 0x12 : 0x0B);
      // Variant 0 skips the split decode, variant 1 feeds single bytes after the larger first
      // feed, and variant 2 feeds sevens.
      uint8_t chunk = static_cast<uint8_t>(v == 0 ? 0 : v == 1 ? 1 : 7);
      std::string bytes = Control(view, chunk, scripts[v]) + s.page;
      // Binary mode keeps the page bytes unchanged on systems that translate line ends. Each seed
      // gives three files, such as text_0, text_1 and text_2.
      std::ofstream out(dir + "/" + s.name + "_" + std::to_string(v), std::ios::binary);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      ++n;
    }
  }
  std::printf("%d seeds\n", n);
  return 0;
}
