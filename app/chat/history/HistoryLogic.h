// The decisions of the chat-history dialog, apart from its widgets: the
// category tree and the scope list built from a snapshot of the roster, the
// texts of the record rows, the record pages read 48 at a time by an id
// cursor, the contacts list with its menu and roster calls, and the layout.
// Nothing here touches a window; the dialog (ChatRecordDlg.h) forwards to it.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/store/Records.h"
#include "core/JabberID.h"
#include "app/ui/WinTypes.h"
#include "platform/Types.h"

namespace history {

constexpr int kPageSize = 48;

// Item data of the tree's roots and groups.
enum : DWORD {
  kDataContactsRoot = 1,
  kDataGroup = 4,
  kDataReservedGroup = 5,
  kDataGroupUnderReserved = 6,
  kDataSystemRoot = 7,
  kDataStrangersRoot = 8,
  kDataCommunitiesRoot = 9,
  kDataBlacklistRoot = 10,
};

// What the dialog reads of the XMPP client's stores on every reload.
struct RosterEntry {
  DWORD id = 0;
  std::string bareJid;
  std::string fullJid;
  std::string user;
  std::string nick;
  std::string group;
  std::string subscription;
  int show = 0;
  bool operator==(const RosterEntry&) const = default;
};
struct CommunityEntry {
  DWORD id = 0;
  std::string bareJid;
  std::string nick;
  std::string type;
  bool operator==(const CommunityEntry&) const = default;
};
struct Snapshot {
  std::vector<RosterEntry> roster;
  std::vector<std::string> strangers;  // user parts
  std::vector<std::string> blacklist;  // user parts
  std::vector<CommunityEntry> communities;
  bool operator==(const Snapshot&) const = default;

  const RosterEntry* FindRoster(DWORD id) const;
  const RosterEntry* FindRosterByJid(const std::string& bareJid) const;
  const CommunityEntry* FindCommunity(DWORD id) const;
};

// Nickname, or the user part when the nickname is empty.
std::string DisplayNameOf(const RosterEntry& e);
// "offline", "online", "away", "busy" by the roster show value; else "".
std::string StateWord(int show);

// ----- the category tree -----
struct TreeNode {
  std::string text;
  std::string_view icon;  // name in the skin's icon map (a text of the program's own)
  DWORD data = 0;
  int parent = -1;   // index of the parent node, -1 at the root level
};
// Index of each root in the nodes BuildCategoryTree answers.
enum : int { kRootContacts = 0, kRootStrangers, kRootBlacklist, kRootCommunities, kRootSystem };
// leafOf, when given, receives for each roster entry the index of its
// leaf among the nodes, -1 for an entry without one.
std::vector<TreeNode> BuildCategoryTree(const Snapshot& s, std::vector<int>* leafOf = nullptr);
// The icon of a contact leaf for a roster show value.
std::string_view StateIcon(int show);
// The roster entries whose show differs between two snapshots, when only
// what presence changes differs (show, and the resource of the full
// address, which the tree does not show): the same entries in the same
// order, the same other lists. False when anything else differs.
bool ShowChangesOnly(const Snapshot& from, const Snapshot& to, std::vector<size_t>& changed);

// The peer a click on a tree item opens; empty for items that open nothing.
// parentData is the item data of the clicked item's parent (hasParent false
// for a root).
std::string PeerForTreeItem(const Snapshot& s, bool hasParent, DWORD parentData, DWORD itemData,
                            const std::string& text);

// ----- the search bar -----
// The scope list's first entry.
inline constexpr std::string_view kScopeAll = "全部";
struct ScopeEntry {
  std::string text;
  DWORD data = 0;
};
// "全部" first; find kind 1 one entry per group, kind 0 one per contact;
// an entry is skipped when empty or when one already listed begins with it
// (ASCII case ignored).
std::vector<ScopeEntry> BuildScopeList(int findKind, const Snapshot& s);

// ----- record rows -----
using Record = std::variant<ChatMessageRecord, ViewMessageRecord>;
const MessageRecord& Base(const Record& r);
using NameOf = std::function<std::string(const CJabberID&)>;
// Every non-empty ';' piece named, joined by ';'.
std::string NameList(const std::string& jids, const NameOf& name);
// The five column texts of a record row.
std::vector<std::string> RowTexts(const Record& r, const NameOf& name);

// A record's text as a list cell shows it: each emoticon code by its name
// in brackets ("/wx" as "[微笑]"); a code without a name stays as it is.
// codes and names by emoticon index.
std::string EmoticonNamesInText(const std::string& text, const std::vector<std::string>& codes,
                                const std::vector<std::string>& names);

// What a search reads: the peer (empty: every peer) and the record types.
struct Query {
  std::string peer;
  int typeBits = 0;
};
Query QueryFor(const std::string& peer, bool peerIsService);

// The records read since the last reset, shown 48 a page. The loader runs
// one search from the cursor; the rows it finds come back through AddRow and
// the end through EndLoad, during the loader's own call.
class RecordPager {
 public:
  using Loader = std::function<void(int& cursor)>;
  // Something the dialog must show: the rows of the current page, the
  // selection (-1 none) and the two buttons.
  struct View {
    std::vector<const Record*> rows;
    int select = -1;
    bool prevEnabled = true;
    bool nextEnabled = true;
  };

  void SetLoader(Loader loader) { m_loader = std::move(loader); }

  // Forgets every record; the cursor starts over when clearCursor.
  void Reset(bool clearCursor);
  // Reads the next rows from the cursor.
  void Load();
  void AddRow(Record r);
  void EndLoad();

  void Previous();
  void Next();
  // Removes the records of the given rows of the current page (remove is
  // called with each record before it goes).
  void DeleteRows(std::vector<int> rows, const std::function<void(const Record&)>& remove);

  const View& GetView() const { return m_view; }
  const Record* RowRecord(int row) const;
  int Page() const { return m_page; }
  int PageCount() const { return m_pageCount; }
  bool EndReached() const { return m_end; }
  int Cursor() const { return m_cursor; }
  size_t Loaded() const { return m_records.size(); }

 private:
  void Draw(int select);
  size_t PageBegin() const { return size_t(std::max(0, m_page)) * kPageSize; }
  bool PageEndsAtLast() const;

  Loader m_loader;
  std::vector<Record> m_records;
  int m_cursor = -1;
  int m_page = 0;
  int m_pageCount = 0;
  bool m_end = false;
  int m_rowsThisLoad = 0;
  bool m_loading = false;
  bool m_ended = false;
  View m_view;
};

// ----- contacts mode -----
// "互为好友", "加我为好友", "我的好友" or "相互均不为好友".
std::string SubscriptionText(const std::string& subscription);
struct ContactRow {
  std::string name, number, group, subscription;
  DWORD id = 0;
};
// The texts of an entry's row by column: display name, number, group and
// subscription text ("" past the last).
std::string ContactRowText(const RosterEntry& e, int column);
// The entries of the list's rows, by their places in s.roster, in roster
// order; isGateway tells the other-network gateway entries (by bare JID).
std::vector<size_t> ContactRowEntries(const Snapshot& s, const std::string& groupFilter, const std::string& searchText,
                                      const std::function<bool(const std::string&)>& isGateway);
// The rows themselves.
std::vector<ContactRow> ContactRows(const Snapshot& s, const std::string& groupFilter, const std::string& searchText,
                                    const std::function<bool(const std::string&)>& isGateway);

// Menu 160 and its commands.
constexpr UINT kMenuContacts = 160;
constexpr UINT kCmdSubscribe = 12795;
constexpr UINT kCmdUnsubscribe = 12796;
constexpr UINT kCmdContactCard = 12799;
struct MenuState {
  bool subscribeGrey = false;
  bool unsubscribeGrey = false;
};
MenuState MenuStateFor(const std::string& subscription);

// A roster request by full JID.
struct RosterCall {
  enum Op { kUnsubscribe, kRemove, kDeleteStranger } op;
  std::string jid;
  bool operator==(const RosterCall&) const = default;
};
std::vector<RosterCall> UnsubscribeCalls(const RosterEntry& e);
// Deleting a contact: the calls, and whether its tree leaf is looked for
// under the contacts root (else from the strangers root onward).
struct DeletePlan {
  std::vector<RosterCall> calls;
  bool leafUnderContacts = false;
};
DeletePlan DeletePlanFor(const RosterEntry& e);

// ----- layout -----
struct Layout {
  RECT tree, groupBox, contacts, records, view, next, prev, remove, removeContacts;
  int contactsLastColumn = 0;
  int recordsContentColumn = 0;
};
// width: the width of the window (WM_SIZE), inner: the frame's inner
// rectangle, groupBoxHeight: height of the search bar's frame, button: size
// of the four buttons.
Layout ComputeLayout(int width, const RECT& inner, int groupBoxHeight, SIZE button);

}  // namespace history
