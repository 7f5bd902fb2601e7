/*
 * Turns the service's kept state into text of one fact a line, and back. Reading goes from
 * LoadDevState through ParseDevState, which cuts the text into lines, to ParseLine, which files
 * each line in the state; writing goes through DevStateText, whose output SaveDevState hands to an
 * atomic write. Both directions share one escaping rule, so an escaped value can hold separators
 * or line breaks without upsetting its line. Reading is all or nothing: one fault empties the
 * state.
 */
#include "tools/devservice/DevState.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/Path.h"

namespace devservice {

namespace {

using Contact = fakes::FakeXmppService::Contact;
using Fields = std::map<std::string, std::string>;

// Takes an unsigned char so that UTF-8 bytes from 0x80 up don't turn negative and pass for control
// characters. The space isn't in the set, which works because a value runs to the end of its field
// or line.
bool Escaped(unsigned char c) { return c == '%' || c == '&' || c == '=' || c < 0x20 || c == 0x7F; }

std::string Encode(const std::string& text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (Escaped(c)) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += char(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Stricter than a plain unescape: a raw character that Encode would have escaped is refused, so
// "a=b" fails while "a%3Db" gives "a=b". Other bytes may come escaped too, in hex digits of either
// case.
bool Decode(const std::string& text, std::string* out) {
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      if (Escaped(static_cast<unsigned char>(text[i]))) return false;
      *out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return false;
    const int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
    if (high < 0 || low < 0) return false;
    *out += char(high * 16 + low);
    i += 2;
  }
  return true;
}

std::string Join(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out += '&';
    out += name + "=" + Encode(value);
  }
  return out;
}

bool Split(const std::string& text, Fields* fields) {
  fields->clear();
  size_t start = 0;
  // start may equal the size, so that an empty piece at the end is seen and refused: for "a=1&" it
  // becomes 4, the size, and the empty pair has no '='. An empty text fails the same way.
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string::npos) end = text.size();
    const std::string pair = text.substr(start, end - start);
    const size_t eq = pair.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    std::string value;
    if (!Decode(pair.substr(eq + 1), &value)) return false;
    // emplace doesn't overwrite, so a name given twice makes the whole text fail.
    if (!fields->emplace(pair.substr(0, eq), value).second) return false;
    start = end + 1;
  }
  return true;
}

// A whole decimal number in [low, high].
bool Number(const std::string& text, long low, long high, long* out) {
  if (text.empty() || text.size() > 10) return false;
  // strtol alone would also take leading blanks and a plus sign; this loop admits digits and one
  // leading minus with something after it.
  for (size_t i = 0; i < text.size(); ++i)
    if ((text[i] < '0' || text[i] > '9') && !(i == 0 && text[i] == '-' && text.size() > 1)) return false;
  errno = 0;
  char* end = nullptr;
  const long n = std::strtol(text.c_str(), &end, 10);
  if (errno || *end || n < low || n > high) return false;
  *out = n;
  return true;
}

bool IntField(const Fields& f, const char* name, int* out) {
  auto it = f.find(name);
  if (it == f.end()) return true;  // absent: the default
  long n = 0;
  if (!Number(it->second, -1000000, 1000000, &n)) return false;
  *out = int(n);
  return true;
}

std::string TextField(const Fields& f, const char* name) {
  auto it = f.find(name);
  return it == f.end() ? std::string() : it->second;
}

// "kind rest" with a user: the user and the rest after it.
bool UserAndRest(const std::string& rest, std::string* user, std::string* after) {
  const size_t space = rest.find(' ');
  *user = rest.substr(0, space);
  *after = space == std::string::npos ? std::string() : rest.substr(space + 1);
  return !user->empty() && user->find_first_of("&=%") == std::string::npos;
}

// On a fault the comma expressions set the reason and yield false in one statement. The state may
// be partly filled by then; ParseDevState clears it.
bool ParseLine(const std::string& line, DevState* state, std::string* fault) {
  const size_t space = line.find(' ');
  const std::string kind = line.substr(0, space);
  const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
  if (kind == "delivered") {
    if (rest.empty()) return (*fault = "a delivered mark without a name", false);
    // The whole line is kept, kind word included, since DevStateText writes marks back without
    // adding it.
    state->delivered.push_back(line);
    return true;
  }
  if (kind == "port") {
    std::string name, number;
    std::istringstream in(rest);
    long n = 0;
    // eof() holds only if the number ran to the end of the line, so a further word or even a
    // trailing space is refused.
    if (!(in >> name >> number) || !in.eof() || !Number(number, 1, 65535, &n))
      return (*fault = "a port that is not one", false);
    state->ports[name] = int(n);
    return true;
  }
  if (kind == "message") {
    long n = 0;
    // 0 is refused because it stands for none kept, and DevStateText then writes no such line.
    if (!Number(rest, 1, 65535, &n)) return (*fault = "a message id that is not one", false);
    state->nextMessage = uint32_t(n);
    return true;
  }
  static const char* const kAccountKinds[] = {"account", "card", "contact", "black", "hint", "stranger", "answered"};
  if (std::find(std::begin(kAccountKinds), std::end(kAccountKinds), kind) == std::end(kAccountKinds))
    return (*fault = "a line of an unknown kind", false);
  std::string user, after;
  if (!UserAndRest(rest, &user, &after)) return (*fault = "a line without an account", false);
  if (kind == "account") {
    if (!after.empty()) return (*fault = "an account line with more than a number", false);
    // Indexing creates the entry, so an account without further lines is still kept, with empty
    // lists. A repeated account line changes nothing.
    state->accounts[user];
    return true;
  }
  auto it = state->accounts.find(user);
  if (it == state->accounts.end()) return (*fault = "a line of an account not kept", false);
  AccountState& a = it->second;
  if (kind == "black" || kind == "stranger" || kind == "answered") {
    std::string value;
    if (after.empty() || !Decode(after, &value)) return (*fault = (kind == "answered" ? "an " : "a ") + kind + " line without a value", false);
    if (kind == "stranger")
      a.stranger = value;
    else
      (kind == "black" ? a.blacklist : a.answered).push_back(value);
    return true;
  }
  Fields f;
  if (!Split(after, &f)) return (*fault = "fields that do not parse", false);
  if (kind == "card") {
    a.hasCard = true;
    a.card.nick = TextField(f, "nick");
    a.card.sign = TextField(f, "sign");
    if (!IntField(f, "sex", &a.card.sex) || !IntField(f, "age", &a.card.age) ||
        !IntField(f, "region", &a.card.region) || !IntField(f, "icon", &a.card.icon) ||
        !IntField(f, "pic", &a.card.pic))
      return (*fault = "a card with a number that is not one", false);
    return true;
  }
  if (kind == "contact") {
    Contact c;
    c.jid = TextField(f, "jid");
    if (c.jid.empty()) return (*fault = "a contact without an address", false);
    c.name = TextField(f, "name");
    c.group = TextField(f, "group");
    // Only an absent field becomes "both"; one written as empty stays empty.
    c.subscription = f.count("subscription") ? f["subscription"] : "both";
    c.fixname = TextField(f, "fixname");
    a.roster.push_back(c);
    return true;
  }
  a.question = TextField(f, "question");  // hint
  a.answer = TextField(f, "answer");
  return true;
}

}  // namespace

bool ParseDevState(const std::string& text, DevState* state, std::string* why) {
  *state = DevState();
  // A last line without its newline may still parse and be wrong: "port x 5222" cut to "port x 52"
  // gives a valid port. The check also guarantees that the search for '\n' below finds one. An
  // empty text is a valid, empty state.
  if (!text.empty() && text.back() != '\n') {
    if (why) *why = "its last line is cut off";
    return false;
  }
  size_t start = 0;
  for (int number = 1; start < text.size(); ++number) {
    const size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    // Empty lines are skipped but counted, so that the number in why matches the file.
    if (line.empty()) continue;
    std::string fault;
    if (!ParseLine(line, state, &fault)) {
      if (why) *why = "line " + std::to_string(number) + ": " + fault;
      *state = DevState();
      return false;
    }
  }
  return true;
}

StateLoad LoadDevState(const std::string& path, DevState* state, std::string* why) {
  *state = DevState();
  if (!FileExists(path)) return StateLoad::Missing;
  std::string text;
  // A file that exists but can't be read counts as damaged, not as missing, so the caller can tell
  // it from a first run.
  if (!ReadWholeFile(path, &text)) {
    if (why) *why = "it cannot be read";
    return StateLoad::Damaged;
  }
  return ParseDevState(text, state, why) ? StateLoad::Loaded : StateLoad::Damaged;
}

std::string DevStateText(const DevState& state) {
  std::string out;
  for (const auto& mark : state.delivered) out += mark + "\n";
  for (const auto& [name, port] : state.ports) out += "port " + name + " " + std::to_string(port) + "\n";
  if (state.nextMessage) out += "message " + std::to_string(state.nextMessage) + "\n";
  // The account line goes out first, as ParseLine refuses lines of an account it hasn't met. Unset
  // settings get no line, and an empty stranger rule must not have one, since it would be refused
  // on reading. Maps iterate in key order, so equal states give equal text.
  for (const auto& [user, a] : state.accounts) {
    out += "account " + user + "\n";
    if (a.hasCard)
      out += "card " + user + " " +
             Join({{"nick", a.card.nick},
                   {"sign", a.card.sign},
                   {"sex", std::to_string(a.card.sex)},
                   {"age", std::to_string(a.card.age)},
                   {"region", std::to_string(a.card.region)},
                   {"icon", std::to_string(a.card.icon)},
                   {"pic", std::to_string(a.card.pic)}}) +
             "\n";
    for (const auto& c : a.roster)
      out += "contact " + user + " " +
             Join({{"jid", c.jid}, {"name", c.name}, {"group", c.group}, {"subscription", c.subscription},
                   {"fixname", c.fixname}}) +
             "\n";
    for (const auto& number : a.blacklist) out += "black " + user + " " + Encode(number) + "\n";
    if (!a.question.empty() || !a.answer.empty())
      out += "hint " + user + " " + Join({{"question", a.question}, {"answer", a.answer}}) + "\n";
    if (!a.stranger.empty()) out += "stranger " + user + " " + Encode(a.stranger) + "\n";
    for (const auto& number : a.answered) out += "answered " + user + " " + Encode(number) + "\n";
  }
  return out;
}

bool SaveDevState(const std::string& path, const DevState& state) {
  return WriteFileAtomic(path, DevStateText(state));
}

}  // namespace devservice
