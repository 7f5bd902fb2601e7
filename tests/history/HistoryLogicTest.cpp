// The history dialog's decisions: pages read by id cursor from a real
// record.db, row texts, the category tree and the contacts list from a fake
// roster, and the roster calls of the contacts mode.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/chat/history/HistoryLogic.h"
#include "app/store/MessageStore.h"
#include "app/store/StorePaths.h"
#include "tests/support/TestSupport.h"

using namespace history;

namespace {

constexpr const char* kUser = "10001";

// Feeds the rows of one search to the pager, as the dialog's window does.
class PagerDb : public CRecordDB {
 public:
  explicit PagerDb(RecordPager& p) : pager(p) {}
  RecordPager& pager;

 protected:
  void OnChatRow(ChatMessageRecord& r) override { pager.AddRow(r); }
  void OnMediaRow(ViewMessageRecord& r) override { pager.AddRow(r); }
  // Tells the pager that the rows of this load are complete.
  void OnSearchEnd() override { pager.EndLoad(); }
};

// Records go in through a real store and come back through the pager's loader, which opens a
// PagerDb of its own for each load. The loader reads peer and service when it runs, so a test can
// change them and call Reset to look at another conversation.
class PagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDataFolder(dir.path());
    ASSERT_TRUE(EnsureUserFolder(kUser));
    pager.SetLoader([this](int& cursor) {
      // Counted before the database is opened, so an unchanged count proves that a page came from
      // memory.
      ++loads;
      PagerDb db(pager);
      if (!db.Open(kUser, nullptr)) return;
      const Query q = QueryFor(peer, service);
      // An empty peer is passed as a null pointer, not as an empty string. At most kPageSize rows
      // come back for one load, starting from the cursor the pager supplies.
      db.Search(q.peer.empty() ? nullptr : q.peer.c_str(), 1, nullptr, cursor, -1, kPageSize, q.typeBits);
    });
  }
  int Add(const char* sender, int type, const char* text = "hi", int subType = 0) {
    ChatMessageRecord r;
    r.Sender = sender;
    r.Receiver = "10001@mur";
    r.Type = type;
    r.SubType = subType;
    r.Message = text;
    r.SendDate = "[2026-12-14] 18:00:00";
    return store.AddRecord(r, 1);
  }
  // The texts are the numbers 0 to n - 1 in the order of adding, so a row's text tells its age:
  // after Fill(48) the newest is "47" and the oldest "0".
  void Fill(int n, const char* sender = "20002@mur") {
    for (int i = 0; i < n; ++i) Add(sender, kRecordTypeChat, std::to_string(i).c_str());
  }
  testsupport::TempDir dir;
  CMessageStore store{[] { return std::string(kUser); }};
  RecordPager pager;
  std::string peer = "20002@mur";
  bool service = false;
  int loads = 0;
};

// 48 records fill one page exactly. A full page can't tell whether more follow, so Next stays
// enabled until a further load comes back empty. The pager then remains on page 0, keeps its rows
// and remembers that the end was reached.
TEST_F(PagerTest, ExactlyOnePageThenNothingShowsTheFirstPageAgain) {
  Fill(48);
  pager.Reset(true);
  pager.Load();
  EXPECT_EQ(pager.GetView().rows.size(), 48u);
  EXPECT_TRUE(pager.GetView().nextEnabled);
  EXPECT_FALSE(pager.GetView().prevEnabled);  // nothing before the first page
  EXPECT_EQ(Base(*pager.GetView().rows[0]).Type, kRecordTypeChat);
  EXPECT_EQ(std::get<ChatMessageRecord>(*pager.GetView().rows[0]).Message, "47");  // newest first
  pager.Previous();  // page 0: nothing happens
  EXPECT_EQ(pager.Page(), 0);
  EXPECT_EQ(pager.GetView().rows.size(), 48u);
  pager.Next();
  EXPECT_TRUE(pager.EndReached());
  EXPECT_EQ(pager.Page(), 0);
  EXPECT_EQ(pager.GetView().rows.size(), 48u);
  EXPECT_FALSE(pager.GetView().nextEnabled);
  EXPECT_FALSE(pager.GetView().prevEnabled);
  const int before = loads;
  pager.Next();  // end reached: no query
  EXPECT_EQ(loads, before);
}

// An empty first load already counts as the end, so Next is disabled without being tried.
TEST_F(PagerTest, NoRecordsDisablesBothButtons) {
  pager.Reset(true);
  pager.Load();
  EXPECT_TRUE(pager.GetView().rows.empty());
  EXPECT_FALSE(pager.GetView().prevEnabled);
  EXPECT_FALSE(pager.GetView().nextEnabled);
}

// 100 records make pages of 48, 48 and 4. The last page is short, which shows at once that nothing
// follows, so Next is disabled without an extra load. Its rows are "3", "2", "1" and "0", hence
// "0" in row 3.
TEST_F(PagerTest, PagesByCursorAndBackFromMemory) {
  Fill(100);
  pager.Reset(true);
  pager.Load();
  pager.Next();
  pager.Next();
  EXPECT_EQ(pager.Page(), 2);
  EXPECT_EQ(pager.GetView().rows.size(), 4u);
  EXPECT_FALSE(pager.GetView().nextEnabled);
  EXPECT_EQ(std::get<ChatMessageRecord>(*pager.GetView().rows[3]).Message, "0");
  // Pages once loaded stay in the pager: going back to page 1 and on to page 2 again must not run
  // the loader.
  const int before = loads;
  pager.Previous();
  pager.Next();
  EXPECT_EQ(loads, before);
  EXPECT_EQ(pager.Page(), 2);
}

// The peer and the service flag decide which types are read. A bare domain gives the system
// messages of all three senders, a service gives its own system messages, and an ordinary contact
// gives chat only: the system message from 20002 isn't among that contact's rows.
TEST_F(PagerTest, TypesBySystemRootServiceAndPeer) {
  Add("20002@mur", kRecordTypeChat);
  Add("20002@mur", kRecordTypeSystem);
  Add("30003@mur", kRecordTypeSystem);
  Add("40004@mur", kRecordTypeSystem);
  struct Case {
    std::string peer;
    bool service;
    size_t rows;
    int type;
  } cases[] = {{"mur", false, 3, kRecordTypeSystem},
               {"40004@mur", true, 1, kRecordTypeSystem},
               {"20002@mur", false, 1, kRecordTypeChat}};
  for (const Case& c : cases) {
    peer = c.peer;
    service = c.service;
    pager.Reset(true);
    pager.Load();
    ASSERT_EQ(pager.GetView().rows.size(), c.rows) << c.peer;
    for (const Record* r : pager.GetView().rows) EXPECT_EQ(Base(*r).Type, c.type) << c.peer;
  }
}

// 50 records leave two on page 1, "1" and "0". Deleting both empties that page, so the pager falls
// back to page 0. The end is still known there, so Next stays disabled although page 0 is full.
TEST_F(PagerTest, DeletingTheLastPageStepsBackAndTheStoreForgetsTheRecord) {
  Fill(50);
  pager.Reset(true);
  pager.Load();
  pager.Next();
  ASSERT_EQ(pager.Page(), 1);
  ASSERT_TRUE(pager.EndReached());
  const int cachedId = Base(*pager.GetView().rows[0]).ID;
  ChatMessageRecord probe;
  // Proves that the record can be read beforehand; otherwise the failure expected after the
  // deletion would say nothing.
  ASSERT_TRUE(store.GetChatRecord(cachedId, probe));
  // DeleteRows takes row numbers of the current page and hands each record to the callback.
  // Removing it from the store is the callback's task; the pager only drops its own rows.
  pager.DeleteRows({0, 1}, [&](const Record& r) { store.Remove(Base(r).ID, 1); });
  EXPECT_EQ(pager.Page(), 0);
  EXPECT_EQ(pager.GetView().rows.size(), 48u);
  EXPECT_FALSE(pager.GetView().prevEnabled);
  EXPECT_FALSE(pager.GetView().nextEnabled);
  // Gone for the cache that open chat windows read, and from record.db.
  EXPECT_FALSE(store.IsCached(cachedId));
  EXPECT_FALSE(store.GetChatRecord(cachedId, probe));
  // A row in the middle: the row before the topmost deleted one is selected.
  pager.DeleteRows({5, 6}, nullptr);
  EXPECT_EQ(pager.GetView().select, 4);
  EXPECT_EQ(pager.Loaded(), 46u);
}

// Five rows are fewer than a page, so the first load already shows the end.
TEST_F(PagerTest, TheOnlyPageOffersNeitherButton) {
  Fill(5);
  pager.Reset(true);
  pager.Load();
  EXPECT_EQ(pager.GetView().rows.size(), 5u);
  EXPECT_FALSE(pager.GetView().prevEnabled);
  EXPECT_FALSE(pager.GetView().nextEnabled);
}

TEST(HistoryRows, EmoticonCodesShowTheirNames) {
  // The two lists run in parallel, code by index to name. "/w" has no name and is also the start
  // of "/wx", which must still become its own name. The empty code must match nowhere, though it
  // has a name: otherwise "空" would turn up in texts without any code.
  const std::vector<std::string> codes = {"/wx", "/dx", "/w", ""};
  const std::vector<std::string> names = {"微笑", "大笑", "", "空"};
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"你好/wx", "你好[微笑]"},
      {"/dx/wx/dx", "[大笑][微笑][大笑]"},
      {"/w没有名字", "/w没有名字"},  // a code without a name stays
      {"没有表情", "没有表情"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(EmoticonNamesInText(c.text, codes, names), c.shown) << c.text;
}

// Checks three of the columns that RowTexts answers: 0 is the sender's name, 2 the CC names and 4
// the text. The empty entry between the two semicolons of CC is dropped, and a semicolon inside a
// display name doesn't split it.
TEST(HistoryRows, FriendRequestAndNames) {
  ChatMessageRecord r;
  r.Sender = "20002@mur";
  r.Receiver = "10001@mur";
  r.CC = "30003@mur;;40004@mur";
  r.Type = kRecordTypeSystem;
  r.SubType = kNoticeAddRequest;
  const NameOf name = [](const CJabberID& j) { return j.User() == "20002" ? std::string("小;明") : j.User(); };
  std::vector<std::string> t = RowTexts(r, name);
  EXPECT_EQ(t[0], "小;明");
  EXPECT_EQ(t[2], "30003;40004");
  // Without a message the two answers follow the request directly. With one, the message gets a
  // line of its own in parentheses and the answers move to the line below.
  EXPECT_EQ(t[4], "请求加你为好友同意  拒绝");
  r.Message = "我是小明";
  EXPECT_EQ(RowTexts(r, name)[4], "请求加你为好友\r\n(我是小明)\r\n同意  拒绝");
  // A media record has no text of its own here, so a fixed label stands in the text column.
  ViewMessageRecord v;
  v.Type = kRecordTypeMedia;
  EXPECT_EQ(RowTexts(v, name)[4], "多媒体消息");
}

// Each entry covers one case: a nested group, neither nickname nor group, the MSN group with a
// presence value that has no icon name, and the subscriptions "from" and "none". The order matters
// to the scope test, where "小明" must come before "小明明". Tests that change an entry or a number
// here must be checked against the row counts below.
Snapshot FakeRoster() {
  Snapshot s;
  auto add = [&](DWORD id, const char* user, const char* nick, const char* group, const char* sub, int show = 1) {
    s.roster.push_back({id, std::string(user) + "@mur", std::string(user) + "@mur/win", user, nick, group, sub, show});
  };
  add(0x100, "20002", "小明", "同学/大学", "both");
  add(0x101, "20003", "", "", "to", 3);
  add(0x102, "20004", "阿强", "MSN", "both", 9);
  add(0x103, "20005", "来访者", "同学", "from");
  add(0x104, "20006", "小明明", "同学/大学", "none");
  s.strangers = {"50005"};
  s.blacklist = {"60006"};
  s.communities = {{0x1000000, "help@mur", "客服", "robot"}};
  return s;
}

// Many groups of three levels: each level found again under its own parent,
// never made twice, whatever the number of groups made before.
TEST(HistoryTree, EveryGroupOfManyLevelsIsMadeOnce) {
  Snapshot s;
  // Contact 17, for example, goes to "g7/x17/y". The ten top groups are shared by 30 contacts
  // each, while "y" occurs 300 times under different parents, so a search by name alone would
  // wrongly merge them.
  for (DWORD i = 0; i < 300; ++i)
    s.roster.push_back({0x100 + i, "", "", "u" + std::to_string(i), "n" + std::to_string(i),
                        "g" + std::to_string(i % 10) + "/x" + std::to_string(i) + "/y", "both", 0});
  const std::vector<TreeNode> n = BuildCategoryTree(s);
  // Keyed by the parent's index and the text, because the same text is allowed under another
  // parent but not twice under one.
  std::set<std::pair<int, std::string>> groups;
  size_t leaves = 0;
  // The first five nodes are the fixed roots; groups and contacts follow them.
  for (size_t k = 5; k < n.size(); ++k) {
    // Groups are told from contacts by their icon. A failed insert means that a group was made
    // twice.
    if (n[k].icon == "Contact") {
      EXPECT_TRUE(groups.insert({n[k].parent, n[k].text}).second) << n[k].text;
      continue;
    }
    ++leaves;
    // Takes the number back out of the contact's text, "n17" giving 17, and then climbs three
    // parents. For 17 the joined texts must be "yx17g7", and the parent of "g7" must be the
    // contacts root.
    const int i = std::stoi(n[k].text.substr(1));
    const TreeNode& y = n[size_t(n[k].parent)];
    const TreeNode& x = n[size_t(y.parent)];
    const TreeNode& g = n[size_t(x.parent)];
    EXPECT_EQ(y.text + x.text + g.text, "yx" + std::to_string(i) + "g" + std::to_string(i % 10));
    EXPECT_EQ(g.parent, kRootContacts);
  }
  EXPECT_EQ(leaves, 300u);
  // 10 groups "g", 300 groups "x" and 300 groups "y", one "y" under each "x".
  EXPECT_EQ(groups.size(), 10u + 300u + 300u);
}

TEST(HistoryTree, GroupsReservedNamesAndFriendsOnly) {
  const std::vector<TreeNode> n = BuildCategoryTree(FakeRoster());
  // Answers the first node with that text, or null. A contact left out of the tree is therefore
  // checked by a null result.
  auto find = [&](const std::string& text) -> const TreeNode* {
    for (const TreeNode& t : n)
      if (t.text == text) return &t;
    return nullptr;
  };
  ASSERT_GE(n.size(), 5u);
  EXPECT_EQ(n[0].text, "我的联系人");
  EXPECT_EQ(n[4].data, DWORD(kDataSystemRoot));
  const TreeNode* xiaoming = find("小明");
  ASSERT_TRUE(xiaoming);
  // The presence number chooses the icon: 1 gives "stat-online" and 3 "stat-away". The 9 of "阿强"
  // has no name, which leaves the bare "stat-".
  EXPECT_EQ(xiaoming->icon, "stat-online");
  EXPECT_EQ(n[size_t(xiaoming->parent)].text, "大学");
  EXPECT_EQ(n[size_t(n[size_t(xiaoming->parent)].parent)].text, "同学");
  ASSERT_TRUE(find("20003"));
  EXPECT_EQ(find("20003")->icon, "stat-away");
  // A contact without a group goes to "其他", which is marked as a reserved group just as "MSN" is.
  EXPECT_EQ(n[size_t(find("20003")->parent)].text, "其他");
  EXPECT_EQ(n[size_t(find("20003")->parent)].data, DWORD(kDataReservedGroup));
  EXPECT_EQ(find("MSN")->data, DWORD(kDataReservedGroup));
  EXPECT_EQ(find("阿强")->icon, "stat-");
  EXPECT_FALSE(find("来访者"));  // "from"
  EXPECT_FALSE(find("小明明"));  // "none"
  EXPECT_EQ(find("50005")->parent, kRootStrangers);
  EXPECT_EQ(find("客服")->icon, "Robot");
  const Snapshot s = FakeRoster();
  // Under a group or the communities root the item's id finds the JID; a stranger has no id and is
  // found by the text. The system root gives the bare domain, the same peer that makes the pager
  // read all system messages. The contacts root and an id not in the roster give an empty string,
  // meaning no peer.
  EXPECT_EQ(PeerForTreeItem(s, true, kDataGroup, 0x100, "小明"), "20002@mur");
  EXPECT_EQ(PeerForTreeItem(s, true, kDataStrangersRoot, 0, "50005"), "50005@mur");
  EXPECT_EQ(PeerForTreeItem(s, true, kDataCommunitiesRoot, 0x1000000, "客服"), "help@mur");
  EXPECT_EQ(PeerForTreeItem(s, false, 0, kDataSystemRoot, "系统消息"), "mur");
  EXPECT_EQ(PeerForTreeItem(s, false, 0, kDataContactsRoot, "我的联系人"), "");
  EXPECT_EQ(PeerForTreeItem(s, true, kDataGroup, 0x999, "gone"), "");
}

TEST(HistoryScope, PrefixRule) {
  const std::vector<ScopeEntry> e = BuildScopeList(0, FakeRoster());
  std::vector<std::string> texts;
  for (const ScopeEntry& s : e) texts.push_back(s.text);
  // "小明明" comes after "小明" and is listed; "小明" before it would not be.
  EXPECT_EQ(texts, (std::vector<std::string>{"全部", "小明", "20003", "阿强", "来访者", "小明明"}));
  // The comparison ignores ASCII case and includes the fixed first entry. Only "全部" and "Abcd"
  // remain of the four texts.
  Snapshot s;
  s.roster.push_back({1, "a@mur", "", "a", "Abcd", "", "both", 0});
  s.roster.push_back({2, "b@mur", "", "b", "ab", "", "both", 0});
  s.roster.push_back({3, "c@mur", "", "c", "全", "", "both", 0});
  EXPECT_EQ(BuildScopeList(0, s).size(), 2u);  // "ab" is a prefix of "Abcd"; "全" of "全部"
}

// An empty roster (a session without contacts, or the window opened before
// the roster came) lists "全部" alone, by either kind; the sanitized build
// checks that the list reads no entry before the roster's first.
TEST(HistoryScope, EmptyRosterListsOnlyAll) {
  for (int kind : {0, 1}) {
    const std::vector<ScopeEntry> e = BuildScopeList(kind, Snapshot());
    ASSERT_EQ(e.size(), 1u) << kind;
    EXPECT_EQ(e[0].text, "全部");
    EXPECT_EQ(e[0].data, 0u);
  }
}

// The list's rule spelled out as the list applies it: each new text is
// compared with every entry already listed, ASCII letters folded byte by
// byte (GBK second bytes in the letter range included).
std::vector<ScopeEntry> ScopeListByScan(int findKind, const Snapshot& s) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
  // A text counts as its own prefix, so this one test also drops exact duplicates. A prefix longer
  // than the text is refused first, which keeps the loop within both strings.
  auto startsWith = [&](const std::string& text, const std::string& prefix) {
    if (prefix.size() > text.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
      if (lower(text[i]) != lower(prefix[i])) return false;
    return true;
  };
  std::vector<ScopeEntry> out{{"全部", 0}};
  for (const RosterEntry& e : s.roster) {
    // Kind 1 lists the groups, the other kind the display names.
    const std::string text = findKind == 1 ? e.group : DisplayNameOf(e);
    // Starts as true for an empty text, so contacts without a group add no entry.
    bool listed = text.empty();
    // The direction matters: a new text is dropped when a listed one starts with it, not the other
    // way round. "ab" after "Abcd" is dropped, but "Abcd" after "ab" is listed.
    for (const ScopeEntry& o : out) listed = listed || startsWith(o.text, text);
    // A group may hold many contacts, so its entry carries 0 instead of a contact's id.
    if (!listed) out.push_back({text, findKind == 1 ? 0 : e.id});
  }
  return out;
}

// Pairs compare and print in EXPECT_EQ without asking operators of ScopeEntry.
std::vector<std::pair<std::string, DWORD>> Flat(const std::vector<ScopeEntry>& list) {
  std::vector<std::pair<std::string, DWORD>> out;
  for (const ScopeEntry& e : list) out.emplace_back(e.text, e.data);
  return out;
}

TEST(HistoryScope, SameEntriesAsTheListsRule) {
  // GBK "丄" is 81 41 and "乪" 81 61: second bytes in the letter range,
  // folded like letters by the list. "襛" (D2 5B) and "襼" (D2 7B) have the
  // bytes after 'Z' and 'z', which are not folded.
  const std::string kA = "\x81\x41", ka = "\x81\x61", kBracket = "\xD2\x5B", kBrace = "\xD2\x7B";
  // Each row is one roster, in order. The first keeps "Abcd", "ABCDE" and "b": "ab" and "abcd" are
  // prefixes of the listed "Abcd" once case is folded, while "ABCDE" is longer than it and "b"
  // starts no entry.
  const std::vector<std::vector<std::string>> cases = {
      {"Abcd", "ab", "ABCDE", "abcd", "b"},
      {"ab", "Abcd", "aB", "ABC"},
      {"全", "全部人", "全部", "全部"},
      {kA + "x", ka, kA, ka + "x", kA + "X"},
      {kBracket, kBrace, kBracket + "1", kBrace + "1", "[", "{"},
      {"", "a", "", "A", "\x80", "\xFF", "\xFF\xFF", "\x80\x80"},
      {"zeta", "z", "Zeta2", "ZETA", "zet", "zetA"},
      {"a/b", "A/B/c", "a/", "a", "A"},
  };
  for (const std::vector<std::string>& texts : cases) {
    Snapshot s;
    DWORD id = 0x100;
    for (const std::string& t : texts) {
      // The text is both nickname and group, so one roster serves both kinds. Where it is empty
      // the kinds differ: the group is skipped, but the name falls back to the user part, such as
      // "u256" for id 0x100.
      s.roster.push_back({id, "", "", "u" + std::to_string(id), t, t, "both", 0});
      ++id;
    }
    for (int kind : {0, 1}) EXPECT_EQ(Flat(BuildScopeList(kind, s)), Flat(ScopeListByScan(kind, s))) << kind;
  }
  // Many short texts over the bytes where folding and ordering meet.
  const char alphabet[] = {'A', 'a', 'Z', 'z', '@', '[', '`', '{', '\x81', '\xD2', '\xFF', '0'};
  // A fixed seed gives the same texts on every run, so a failure can be repeated. The unsigned
  // arithmetic wraps around by definition.
  uint32_t seed = 12345;
  Snapshot s;
  for (DWORD id = 0x100; id < 0x100 + 3000; ++id) {
    std::string t;
    seed = seed * 1103515245u + 12345u;
    // Takes the upper bits, since the low bits of such a generator repeat after a few steps.
    // Lengths run from 0 to 4, short enough for 3000 texts to give many duplicates and prefixes.
    const size_t length = (seed >> 16) % 5;
    for (size_t i = 0; i < length; ++i) {
      seed = seed * 1103515245u + 12345u;
      // The array has no terminating zero, so sizeof is exactly the 12 characters to choose from.
      t += alphabet[(seed >> 16) % sizeof alphabet];
    }
    s.roster.push_back({id, "", "", "u" + std::to_string(id), t, t, "both", 0});
  }
  for (int kind : {0, 1}) EXPECT_EQ(Flat(BuildScopeList(kind, s)), Flat(ScopeListByScan(kind, s))) << kind;
}

TEST(HistoryContacts, FilterMenuAndRosterCalls) {
  const Snapshot s = FakeRoster();
  auto gateway = [](const std::string& jid) { return jid == "msn.mur"; };
  Snapshot withGateway = s;
  // A gateway in the roster isn't a contact: six entries, five rows.
  withGateway.roster.push_back({0x200, "msn.mur", "msn.mur", "", "MSN", "", "both", 0});
  EXPECT_EQ(ContactRows(withGateway, "", "", gateway).size(), 5u);
  // The group filter wants the whole path. "同学" finds the one contact directly in it, not the two
  // in "同学/大学".
  const std::vector<ContactRow> from = ContactRows(s, "同学", "", gateway);
  ASSERT_EQ(from.size(), 1u);
  EXPECT_EQ(from[0].subscription, "加我为好友");
  EXPECT_EQ(ContactRows(s, "", "20003", gateway).size(), 1u);  // the number, exactly
  EXPECT_EQ(ContactRows(s, "", "0002", gateway).size(), 0u);
  // Names are matched by part, unlike numbers, so "小明" finds "小明明" as well.
  EXPECT_EQ(ContactRows(s, "", "小明", gateway).size(), 2u);
  // One row for each subscription state, with the menu items greyed and the roster calls expected.
  // The call lists are compared in order: "both" and "to" unsubscribe before removing, while
  // "from" and "none" remove first and then delete the stranger. Unsubscribing from "none" has
  // nothing to end and removes the entry instead.
  struct Case {
    const char* sub;
    bool subGrey, unsubGrey;
    std::vector<RosterCall> unsub, del;
  } cases[] = {
      {"both", true, false, {{RosterCall::kUnsubscribe, "x@mur/r"}},
       {{RosterCall::kUnsubscribe, "x@mur/r"}, {RosterCall::kRemove, "x@mur/r"}}},
      {"to", true, false, {{RosterCall::kUnsubscribe, "x@mur/r"}},
       {{RosterCall::kUnsubscribe, "x@mur/r"}, {RosterCall::kRemove, "x@mur/r"}}},
      {"from", false, true, {{RosterCall::kUnsubscribe, "x@mur/r"}},
       {{RosterCall::kRemove, "x@mur/r"}, {RosterCall::kDeleteStranger, "x@mur/r"}}},
      {"none", false, true, {{RosterCall::kRemove, "x@mur/r"}},
       {{RosterCall::kRemove, "x@mur/r"}, {RosterCall::kDeleteStranger, "x@mur/r"}}},
  };
  for (const Case& c : cases) {
    // The bare and the full JID differ on purpose: the calls must go to the full one, "x@mur/r".
    RosterEntry e{1, "x@mur", "x@mur/r", "x", "x", "", c.sub, 0};
    EXPECT_EQ(MenuStateFor(c.sub).subscribeGrey, c.subGrey) << c.sub;
    EXPECT_EQ(MenuStateFor(c.sub).unsubscribeGrey, c.unsubGrey) << c.sub;
    EXPECT_EQ(UnsubscribeCalls(e), c.unsub) << c.sub;
    EXPECT_EQ(DeletePlanFor(e).calls, c.del) << c.sub;
  }
}

// The numbers follow from a width of 700 and the given rectangle. The tree ends at 697 + 180 - 690
// = 187, which makes it 180 wide from its left edge at 7. The records run from 72 to 287 and the
// view from 315 to 495, so 28 pixels stay free between them. The buttons are placed from the right
// edge inwards, with a gap of 5 before each.
TEST(HistoryLayout, RightSideFollowsTheWidth) {
  const Layout L = ComputeLayout(700, RECT{3, 30, 697, 497}, 40, SIZE{70, 22});
  EXPECT_EQ(L.tree.left, 7);
  EXPECT_EQ(L.tree.right, 697 + 180 - 690);
  EXPECT_EQ(L.records.top, 72);
  EXPECT_EQ(L.records.bottom - L.records.top, 215);
  EXPECT_EQ(L.next.right, 697 - 5);
  EXPECT_EQ(L.prev.right, L.next.left - 5);
  EXPECT_EQ(L.view.top, 315);
  EXPECT_EQ(L.view.bottom, 495);
}

}  // namespace
