// roster.db written before names were bounded may hold a name of any
// length: it loads within the bound of names, the address whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/NameBound.h"
#include "core/Text.h"
#include "xmpp/RosterCache.h"

namespace {

TEST(RosterNameBound, AnOlderFileWithAMegabyteNameLoadsWithinTheBound) {
  const std::string longUser(1 << 20, '7');
  const std::string name = reinterpret_cast<const char*>(u8"长名") + std::string(1 << 20, 'n');
  const std::string text = "<roster><item jid='" + longUser + "@mur' nick='" + name +
                           "' group='g' subscribe='both'/><item jid='10002@mur' nick='" +
                           reinterpret_cast<const char*>(u8"小红") + "' subscribe='both'/></roster>";
  std::vector<XMPPRosterItem> items;
  ASSERT_TRUE(rostercache::FromText(text, items));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].nick, BoundedName(Utf8ToAnsi(name)));
  EXPECT_EQ(items[0].nick.size(), 2 * 2 + (kNameMaxChars - 2));
  EXPECT_EQ(items[0].jid.User(), longUser);  // the address is not a name
  EXPECT_EQ(items[1].nick, "小红");
}

}  // namespace
