/*
 * Builds roster stanzas as plain strings, without an XML library. Download answers and pushes
 * share one item writer, so their items have identical markup and only the wrapper around them
 * differs.
 */
#include "tests/fakes/xmpp/FakeRoster.h"

namespace fakes {

namespace {

// One pass over the input, so the ampersand that starts a written entity is not escaped again.
// Bytes of multi-byte UTF-8 characters match no case and pass through unchanged.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\'': out += "&apos;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

void AppendItems(std::string& out, const std::vector<FakeContact>& contacts) {
  for (const FakeContact& c : contacts) {
    out += "<item jid='" + Escape(c.jid) + "' name='" + Escape(c.name) + "' subscription='" +
           c.subscription + "'>";
    if (!c.group.empty()) out += "<group>" + Escape(c.group) + "</group>";
    out += "</item>";
  }
}

}  // namespace

std::vector<FakeContact> MakeContacts(int count) {
  static const char* const kGroups[] = {"\xE5\xA5\xBD\xE5\x8F\x8B", "\xE5\x90\x8C\xE4\xBA\x8B",
                                        "\xE5\xAE\xB6\xE4\xBA\xBA", ""};  // 好友 同事 家人
  std::vector<FakeContact> out;
  // count must not be negative: the cast would turn -1 into a huge size.
  out.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    FakeContact c;
    c.jid = std::to_string(20000001 + i) + "@mur";
    c.name = "\xE8\x81\x94\xE7\xB3\xBB\xE4\xBA\xBA" + std::to_string(i + 1);  // 联系人N
    // Indexes 3, 7, 11 and so on take the empty name, and AppendItems then leaves the group
    // element out.
    c.group = kGroups[i % 4];
    // Contacts 10, 20, 30 (i = 9, 19, 29) get "to".
    c.subscription = i % 10 == 9 ? "to" : "both";
    out.push_back(std::move(c));
  }
  return out;
}

std::string RosterAnswer(const std::vector<FakeContact>& contacts, int version) {
  std::string out = "<iq type='result' id='rosterinit'><query xmlns='jabber:iq:roster' version='" +
                    std::to_string(version) + "'>";
  AppendItems(out, contacts);
  out += "</query></iq>";
  return out;
}

std::string UnchangedRosterAnswer() {
  return "<iq type='result' id='rosterinit'><query xmlns='jabber:iq:roster'/></iq>";
}

std::string RosterPush(const std::vector<FakeContact>& contacts) {
  std::string out = "<iq type='set'><query xmlns='jabber:iq:roster'>";
  AppendItems(out, contacts);
  out += "</query></iq>";
  return out;
}

}  // namespace fakes
