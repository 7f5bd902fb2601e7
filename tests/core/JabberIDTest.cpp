/*
 * Checks how addresses of the form user@server/resource are parsed, printed and compared, mostly
 * through tables of texts and expected results. A text is split at the first slash and then at the
 * first at sign before it, while parts given one by one are stored unparsed; Partial and Full join
 * the parts again.
 */
#include "core/JabberID.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ParseCase {
  const char* text;
  const char* user;
  const char* server;
  const char* resource;
  // The at sign is left out when there is no user, and full leaves out the slash when there is no
  // resource, so @b prints as b and x/ as x.
  const char* partial;
  const char* full;
  // True whenever the server is empty, even with a user or resource, as in a@ and /r.
  bool empty;
};

TEST(JabberID, ParsesAndPrintsEveryShape) {
  const ParseCase cases[] = {
      {"10086@mur/Murmora", "10086", "mur", "Murmora", "10086@mur", "10086@mur/Murmora", false},
      {"conference.mur", "", "conference.mur", "", "conference.mur", "conference.mur", false},
      {"room@conference.mur/小明", "room", "conference.mur", "小明", "room@conference.mur",
       "room@conference.mur/小明", false},
      {"a@b/c@d", "a", "b", "c@d", "a@b", "a@b/c@d", false},
      {"a/b@c", "", "a", "b@c", "a", "a/b@c", false},
      {"@b", "", "b", "", "b", "b", false},
      {"a@", "a", "", "", "a@", "a@", true},
      {"x/", "", "x", "", "x", "x", false},
      {"a@b@c/d/e", "a", "b@c", "d/e", "a@b@c", "a@b@c/d/e", false},
      {"/", "", "", "", "", "", true},
      {"@", "", "", "", "", "", true},
      {"/r", "", "", "r", "", "/r", true},
      {"", "", "", "", "", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CJabberID id(c.text);
    EXPECT_EQ(id.User(), c.user);
    EXPECT_EQ(id.Server(), c.server);
    EXPECT_EQ(id.Resource(), c.resource);
    EXPECT_EQ(id.Partial(), c.partial);
    EXPECT_EQ(id.Full(), c.full);
    EXPECT_EQ(id.IsEmpty() != 0, c.empty);

    // Assignment from text parses the same way and drops what was there.
    CJabberID assigned("old@mur/res");
    assigned = c.text;
    EXPECT_EQ(assigned.User(), c.user);
    EXPECT_EQ(assigned.Server(), c.server);
    EXPECT_EQ(assigned.Resource(), c.resource);
  }
}

TEST(JabberID, NullAndPartsAreTakenAsGiven) {
  CJabberID none(nullptr);
  EXPECT_TRUE(none.IsEmpty());
  EXPECT_EQ(none.Full(), "");

  CJabberID held("10086@mur/Murmora");
  // The cast picks the assignment from text; a null pointer there clears the three parts.
  held = static_cast<const char*>(nullptr);
  EXPECT_EQ(held.User(), "");
  EXPECT_EQ(held.Server(), "");
  EXPECT_EQ(held.Resource(), "");

  // The three-part form never parses.
  CJabberID parts("a@b", "mur", "r/s");
  // The user part keeps its own at sign, so the full form would parse into other parts: a, b@mur
  // and r/s.
  EXPECT_EQ(parts.Partial(), "a@b@mur");
  EXPECT_EQ(parts.Full(), "a@b@mur/r/s");
  EXPECT_TRUE(CJabberID("10086", nullptr, "Murmora").IsEmpty());
  CJabberID noUser(nullptr, "mur", "Murmora");
  EXPECT_EQ(noUser.Full(), "mur/Murmora");

  CJabberID set;
  set.SetUser("u@v");
  set.SetServer("mur");
  set.SetResource("x/y");
  EXPECT_EQ(set.Full(), "u@v@mur/x/y");
  set.SetResource(nullptr);
  EXPECT_EQ(set.Full(), "u@v@mur");
  set.Clear();
  EXPECT_TRUE(set.IsEmpty());
  EXPECT_EQ(set.Full(), "");

  CJabberID self("10086@mur/r");
  const CJabberID& alias = self;
  // Self-assignment must leave the parts whole, not clear them before they are copied.
  self = alias;
  EXPECT_EQ(self.Full(), "10086@mur/r");
}

struct EqualCase {
  const char* a;
  const char* b;
  bool equal;
};

// User and server compare byte for byte, case included. An empty resource on either side matches
// any other, unless the server is exactly conference.mur, where the resources must be equal too.
TEST(JabberID, EqualityTreatsAnEmptyResourceAsWildcardExceptForRooms) {
  const EqualCase cases[] = {
      {"10086@mur", "10086@mur", true},
      {"10086@mur", "10086@mur/Murmora", true},
      {"10086@mur/Murmora", "10086@mur", true},
      {"10086@mur/a", "10086@mur/b", false},
      {"10086@mur/a", "10086@mur/a", true},
      {"10086@mur", "10087@mur", false},
      {"10086@mur", "10086@msn.mur", false},
      {"abc@mur", "ABC@mur", false},
      {"abc@mur", "abc@MUR", false},
      {"10086@mur/a", "10086@mur/A", false},
      {"room@conference.mur", "room@conference.mur", true},
      {"room@conference.mur", "room@conference.mur/小明", false},
      {"room@conference.mur/小明", "room@conference.mur", false},
      {"room@conference.mur/小明", "room@conference.mur/小明", true},
      {"room@conference.mur/小明", "room@conference.mur/小红", false},
      // Only the exact chat-room domain makes resources significant.
      {"room@CONFERENCE.mur", "room@CONFERENCE.mur/x", true},
      {"conference.mur", "conference.mur/x", false},
      {"", "", true},
      {"", "/x", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    const CJabberID a(c.a), b(c.b);
    // Equality must be symmetric and must agree when either side is plain text; the operators
    // return exactly 1 or 0.
    EXPECT_EQ(a == b, c.equal ? 1 : 0);
    EXPECT_EQ(b == a, c.equal ? 1 : 0);
    EXPECT_EQ(a == c.b, c.equal ? 1 : 0);
    EXPECT_EQ(c.a == b, c.equal ? 1 : 0);
  }
}

TEST(JabberID, ExportedConstants) {
  const std::pair<const char*, const char*> table[] = {
      {g_gateway_service, "mur"},        {g_gateway_msn, "msn.mur"},
      {g_gateway_yahoo, "yahoo.mur"},    {g_gateway_qq, "qq.mur"},
      {g_gateway_icq, "icq.mur"},        {g_gateway_chatroom, "conference.mur"},
      {g_gateway_search, "jud.mur"},     {g_gateway_sms, "sms.mur"},
      {g_sms_validate, "smsvalidate.mur"}, {g_gateway_version, "version.mur"},
      {g_subscribe_from, "from"},        {g_subscribe_to, "to"},
      {g_subscribe_both, "both"},        {g_subscribe_none, "none"},
      {g_subscribe_remove, "remove"},
  };
  for (const auto& [value, text] : table) EXPECT_STREQ(value, text);
}

TEST(JabberID, AnyTextParsesWithoutFault) {
  // Long texts of separators and odd bytes, including GBK double bytes whose
  // trail byte is '@' (0x40) and high bytes.
  std::string text;
  for (int i = 0; i < 20000; ++i) text.push_back("a@/\x81\x40\xff "[i % 7]);
  CJabberID id(text.c_str());
  // The pattern opens with a@/, so user a, an empty server and the rest as resource print back
  // unchanged.
  EXPECT_EQ(id.Full(), text);
  for (size_t cut = 0; cut < 64; ++cut) {
    CJabberID part(text.substr(cut, 37).c_str());
    // Cuts start at each of the seven positions in the pattern. Printing may drop a separator, as
    // for a piece starting with @/, which loses its at sign and comes back as 36 bytes, but must
    // not add one.
    EXPECT_LE(part.Full().size(), 37u);
  }
}

}  // namespace
