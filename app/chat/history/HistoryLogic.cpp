#include "app/chat/history/HistoryLogic.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string_view>

#include "app/chat/EmoticonText.h"
#include "app/store/CommonHelpers.h"

namespace history {

namespace {

// The group of the contacts that have none.
constexpr std::string_view kOtherGroup = "其他";

bool IsGroupData(DWORD d) { return d == kDataGroup || d == kDataReservedGroup || d == kDataGroupUnderReserved; }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find(sep, start);
    const std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!piece.empty()) out.push_back(piece);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

bool IsFriend(const std::string& sub) {
  return sub != g_subscribe_none && sub != g_subscribe_from && sub != g_subscribe_remove;
}

}  // namespace

const RosterEntry* Snapshot::FindRoster(DWORD id) const {
  for (const RosterEntry& e : roster)
    if (e.id == id) return &e;
  return nullptr;
}

const RosterEntry* Snapshot::FindRosterByJid(const std::string& bareJid) const {
  for (const RosterEntry& e : roster)
    if (e.bareJid == bareJid) return &e;
  return nullptr;
}

const CommunityEntry* Snapshot::FindCommunity(DWORD id) const {
  for (const CommunityEntry& e : communities)
    if (e.id == id) return &e;
  return nullptr;
}

std::string DisplayNameOf(const RosterEntry& e) { return e.nick.empty() ? e.user : e.nick; }

std::string StateWord(int show) {
  switch (show) {
    case 0: return "offline";
    case 1:
    case 2: return "online";
    case 3: return "away";
    case 4:
    case 5: return "busy";
    default: return "";
  }
}

// The icon of a contact leaf: "stat-" and the state word.
std::string_view StateIcon(int show) {
  static constexpr std::string_view icons[] = {"stat-offline", "stat-online", "stat-online",
                                               "stat-away",    "stat-busy",   "stat-busy"};
  return show >= 0 && show < 6 ? icons[show] : std::string_view("stat-");
}

bool ShowChangesOnly(const Snapshot& from, const Snapshot& to, std::vector<size_t>& changed) {
  changed.clear();
  if (from.roster.size() != to.roster.size() || from.strangers != to.strangers || from.blacklist != to.blacklist ||
      from.communities != to.communities)
    return false;
  for (size_t i = 0; i < from.roster.size(); ++i) {
    const RosterEntry& a = from.roster[i];
    const RosterEntry& b = to.roster[i];
    if (a.id != b.id || a.bareJid != b.bareJid || a.user != b.user || a.nick != b.nick ||
        a.group != b.group || a.subscription != b.subscription)
      return false;
    if (a.show != b.show) changed.push_back(i);
  }
  return true;
}

namespace {

// The group nodes by parent and text, open addressing over their places in
// the nodes (a power of two of slots, at most half of them taken): no
// allocation a group, and the texts compared are the nodes' own. Each slot
// keeps the key's hash beside the place, so that a probe reads a node only
// when the hashes match.
class GroupIndex {
 public:
  explicit GroupIndex(size_t groups) {
    size_t n = 16;
    while (n < groups * 2) n *= 2;
    m_slots.assign(n, Slot());
  }
  // The place of the group (-1 when there is none yet); Add puts the group
  // found missing by the last call at place.
  int Find(const std::vector<TreeNode>& nodes, int parent, std::string_view text) {
    m_hash = std::hash<std::string_view>()(text) * 31 + size_t(parent);
    return Probe(nodes, parent, text);
  }
  // Asks the memory for the slot where a key's search starts, ahead of it.
  void Prefetch(int parent, std::string_view text) const {
    const size_t hash = std::hash<std::string_view>()(text) * 31 + size_t(parent);
    __builtin_prefetch(&m_slots[hash & (m_slots.size() - 1)]);
  }
  void Add(const std::vector<TreeNode>& nodes, int place) {
    m_slots[m_free] = {place, uint32_t(m_hash >> 32)};
    if (++m_used * 2 <= m_slots.size()) return;
    // Full to half: twice the slots, every group placed again.
    m_slots.assign(m_slots.size() * 2, Slot());
    for (size_t k = 0; k < nodes.size(); ++k) {
      if (nodes[k].parent < 0 || !IsGroupData(nodes[k].data) || nodes[k].icon != "Contact") continue;
      m_hash = std::hash<std::string_view>()(nodes[k].text) * 31 + size_t(nodes[k].parent);
      Probe(nodes, nodes[k].parent, nodes[k].text);
      m_slots[m_free] = {int(k), uint32_t(m_hash >> 32)};
    }
  }

 private:
  struct Slot {
    int place = -1;
    uint32_t hash = 0;
  };
  int Probe(const std::vector<TreeNode>& nodes, int parent, std::string_view text) {
    const size_t mask = m_slots.size() - 1;
    const uint32_t check = uint32_t(m_hash >> 32);
    for (size_t i = m_hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = m_slots[i];
      if (slot.place < 0) {
        m_free = i;
        return -1;
      }
      if (slot.hash != check) continue;
      const TreeNode& n = nodes[size_t(slot.place)];
      if (n.parent == parent && n.text == text) return slot.place;
    }
  }
  std::vector<Slot> m_slots;
  size_t m_used = 0;
  size_t m_hash = 0;  // of the last key looked up
  size_t m_free = 0;  // the free slot where it goes
};

}  // namespace

std::vector<TreeNode> BuildCategoryTree(const Snapshot& s, std::vector<int>* leafOf) {
  if (leafOf) leafOf->assign(s.roster.size(), -1);
  std::vector<TreeNode> nodes = {
      {"我的联系人", "Contact", kDataContactsRoot, -1}, {"陌生人", "Contact", kDataStrangersRoot, -1},
      {"黑名单", "Contact", kDataBlacklistRoot, -1},   {"社区/客服", "Community", kDataCommunitiesRoot, -1},
      {"系统消息", "Notify", kDataSystemRoot, -1},
  };
  // The groups are the only nodes made below the roots with data 4, 5 or 6
  // under the contacts root, so the one found is the first group of that
  // text under that parent, as a walk over the nodes would find it.
  nodes.reserve(nodes.size() + 2 * s.roster.size() + s.strangers.size() + s.blacklist.size() + s.communities.size());
  GroupIndex groups(s.roster.size() + 1);
  // The first level of an entry's group path, as a hint for the memory (a
  // path that begins with '/' is hinted wrong, at no other cost).
  auto topLevel = [](const RosterEntry& e) {
    const std::string_view top = std::string_view(e.group).substr(0, e.group.find('/'));
    return top.empty() ? kOtherGroup : top;
  };
  std::vector<std::string_view> path;
  constexpr size_t kAhead = 4;  // entries whose first slot is asked for ahead
  for (size_t k = 0; k < s.roster.size(); ++k) {
    if (k + kAhead < s.roster.size()) groups.Prefetch(kRootContacts, topLevel(s.roster[k + kAhead]));
    const RosterEntry& e = s.roster[k];
    if (!IsFriend(e.subscription) || e.user.empty()) continue;
    path.clear();
    for (size_t start = 0; start <= e.group.size();) {
      const size_t end = std::min(e.group.find('/', start), e.group.size());
      if (end > start) path.push_back(std::string_view(e.group).substr(start, end - start));
      start = end + 1;
    }
    if (path.empty()) path.push_back(kOtherGroup);
    int parent = kRootContacts;
    for (const std::string_view level : path) {
      int found = groups.Find(nodes, parent, level);
      if (found < 0) {
        std::string text(level);
        DWORD data = kDataGroup;
        if (IsOtherIMName(text.c_str()))
          data = kDataReservedGroup;
        else if (nodes[size_t(parent)].data == kDataReservedGroup || nodes[size_t(parent)].data == kDataGroupUnderReserved)
          data = kDataGroupUnderReserved;
        found = int(nodes.size());
        nodes.push_back({std::move(text), "Contact", data, parent});
        groups.Add(nodes, found);
      }
      parent = found;
    }
    if (leafOf) (*leafOf)[k] = int(nodes.size());
    nodes.push_back({DisplayNameOf(e), StateIcon(e.show), e.id, parent});
  }
  for (const std::string& u : s.strangers) nodes.push_back({u, "Stranger", 0, kRootStrangers});
  for (const std::string& u : s.blacklist) nodes.push_back({u, "Blacklist", 0, kRootBlacklist});
  for (const CommunityEntry& c : s.communities)
    nodes.push_back({c.nick, c.type == "robot" ? "Robot" : "Community", c.id, kRootCommunities});
  return nodes;
}

std::string PeerForTreeItem(const Snapshot& s, bool hasParent, DWORD parentData, DWORD itemData,
                            const std::string& text) {
  if (!hasParent) return itemData == kDataSystemRoot ? std::string(g_gateway_service) : std::string();
  if (parentData == kDataContactsRoot || IsGroupData(parentData)) {
    const RosterEntry* e = s.FindRoster(itemData);
    return e ? e->bareJid : std::string();
  }
  if (parentData == kDataStrangersRoot || parentData == kDataBlacklistRoot)
    return text.empty() ? std::string() : text + "@" + g_gateway_service;
  if (parentData == kDataCommunitiesRoot) {
    const CommunityEntry* c = s.FindCommunity(itemData);
    return c ? c->bareJid : std::string();
  }
  return {};
}

std::vector<ScopeEntry> BuildScopeList(int findKind, const Snapshot& s) {
  // A text is left out when an earlier one, listed or not, begins with it
  // (ASCII letters folded byte by byte, as the list's prefix search compares
  // them): an earlier text left out began with a listed one, which then
  // begins with this one too. So the rule is decided for all texts at once:
  // in byte order the texts that begin with a text follow it together, and
  // a text is listed when none of them comes earlier in the roster.
  const auto textOf = [&](size_t i) -> const std::string& {
    static const std::string all(kScopeAll);
    if (i == 0) return all;
    const RosterEntry& e = s.roster[i - 1];
    return findKind == 1 ? e.group : (e.nick.empty() ? e.user : e.nick);
  };
  const size_t n = s.roster.size() + 1;  // "全部" first
  // The folded texts side by side; each candidate by its first sixteen
  // bytes as two numbers (most comparisons end there), its place and its
  // position in the roster.
  struct Text {
    uint64_t head[2];
    uint32_t offset, length, index;
  };
  size_t total = 0;
  for (size_t i = 0; i < n; ++i) total += textOf(i).size();
  std::string folded(total, '\0');
  std::vector<Text> texts;
  texts.reserve(n);
  size_t at = 0;
  for (size_t i = 0; i < n; ++i) {
    const std::string& t = textOf(i);
    if (t.empty()) continue;
    Text x{{0, 0}, uint32_t(at), uint32_t(t.size()), uint32_t(i)};
    char* out = folded.data() + at;
    for (size_t k = 0; k < t.size(); ++k) out[k] = Lower(t[k]);
    for (size_t k = 0; k < t.size() && k < 16; ++k)
      x.head[k / 8] |= uint64_t(static_cast<unsigned char>(out[k])) << (56 - 8 * (k % 8));
    at += t.size();
    texts.push_back(x);
  }
  const auto view = [&](const Text& x) { return std::string_view(folded).substr(x.offset, x.length); };
  // A shorter text sorts before a longer one that begins with it; the
  // heads pad with zero bytes, so equal heads leave that to the texts.
  std::sort(texts.begin(), texts.end(), [&](const Text& a, const Text& b) {
    if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
    if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
    const int c = view(a).compare(view(b));
    return c != 0 ? c < 0 : a.index < b.index;
  });
  // Walk in byte order with the chain of texts that begin each other; a
  // text that the next does not begin has seen all that begin with it.
  // Of equal texts the first in the roster stands for them all.
  std::vector<char> listed(n, 0);
  struct Open {
    size_t at;         // in texts
    uint32_t earliest; // the earliest roster position beginning with it
  };
  std::vector<Open> chain;
  const auto close = [&] {
    const Open o = chain.back();
    chain.pop_back();
    if (o.earliest == texts[o.at].index) listed[o.earliest] = 1;
    if (!chain.empty()) chain.back().earliest = std::min(chain.back().earliest, o.earliest);
  };
  for (size_t k = 0; k < texts.size(); ++k) {
    const std::string_view t = view(texts[k]);
    if (k > 0 && t == view(texts[k - 1])) continue;  // a later equal text: never listed
    while (!chain.empty() && t.substr(0, view(texts[chain.back().at]).size()) != view(texts[chain.back().at])) close();
    chain.push_back({k, texts[k].index});
  }
  while (!chain.empty()) close();
  std::vector<ScopeEntry> out{{std::string(kScopeAll), 0}};
  for (size_t i = 1; i < n; ++i)
    if (listed[i]) out.push_back({textOf(i), findKind == 1 ? 0 : s.roster[i - 1].id});
  return out;
}

const MessageRecord& Base(const Record& r) {
  return std::visit([](const auto& v) -> const MessageRecord& { return v; }, r);
}

std::string NameList(const std::string& jids, const NameOf& name) {
  std::string out;
  bool first = true;
  for (const std::string& piece : Split(jids, ';')) {
    if (!first) out += ';';
    first = false;
    const CJabberID jid(piece.c_str());
    out += name ? name(jid) : jid.User();
  }
  return out;
}

std::vector<std::string> RowTexts(const Record& r, const NameOf& name) {
  const MessageRecord& b = Base(r);
  std::vector<std::string> t{NameList(b.Sender.Full(), name), NameList(b.Receiver.Full(), name), NameList(b.CC, name),
                             b.SendDate, ""};
  if (const auto* chat = std::get_if<ChatMessageRecord>(&r)) {
    if (chat->Type == kRecordTypeSystem && chat->SubType == kNoticeAddRequest) {
      t[4] = "请求加你为好友";
      if (!chat->Message.empty()) t[4] += "\r\n(" + chat->Message + ")\r\n";
      t[4] += "同意  拒绝";
    } else {
      t[4] = chat->Message;
    }
  } else {
    t[4] = "多媒体消息";
  }
  return t;
}

std::string EmoticonNamesInText(const std::string& text, const std::vector<std::string>& codes,
                                const std::vector<std::string>& names) {
  std::string out;
  for (const EmoticonPiece& p : SplitEmoticonCodes(text, codes)) {
    const bool named = p.index >= 0 && size_t(p.index) < names.size() && !names[size_t(p.index)].empty();
    if (named)
      out += "[" + names[size_t(p.index)] + "]";
    else
      out.append(text, p.start, p.length);
  }
  return out;
}

Query QueryFor(const std::string& peer, bool peerIsService) {
  if (peer == g_gateway_service) return {"", kTypeBitsSystem};
  return {peer, peerIsService ? kTypeBitsSystem : (kTypeBitsChat | kTypeBitsMedia)};
}

// ----- pager -----

void RecordPager::Reset(bool clearCursor) {
  m_records.clear();
  m_page = 0;
  m_pageCount = 0;
  if (clearCursor) {
    m_cursor = -1;
    m_end = false;
  }
  m_view = View();
}

void RecordPager::Load() {
  m_view.rows.clear();
  m_view.select = -1;
  m_rowsThisLoad = 0;
  m_loading = true;
  m_ended = false;
  if (m_loader) m_loader(m_cursor);
  // A database that could not be opened never ends the query: nothing shows.
  m_loading = false;
}

void RecordPager::AddRow(Record r) {
  if (!m_loading) return;
  m_records.push_back(std::move(r));
  ++m_rowsThisLoad;
}

void RecordPager::EndLoad() {
  if (!m_loading) return;
  m_loading = false;
  m_ended = true;
  if (m_rowsThisLoad > 0) {
    ++m_pageCount;
    m_page = m_pageCount - 1;
    if (m_rowsThisLoad < kPageSize) {
      m_end = true;
      m_view.nextEnabled = false;
    }
    const bool next = m_view.nextEnabled;
    Draw(0);
    // The first page has nothing before it.
    m_view.prevEnabled = m_page > 0;
    m_view.nextEnabled = next;
    return;
  }
  m_end = true;
  if (m_pageCount > 0) {
    Previous();
  } else {
    m_view.rows.clear();
    m_view.prevEnabled = m_view.nextEnabled = false;
  }
}

bool RecordPager::PageEndsAtLast() const {
  return PageBegin() + kPageSize >= m_records.size();
}

void RecordPager::Draw(int select) {
  m_view.rows.clear();
  const size_t begin = PageBegin();
  for (size_t i = begin; i < m_records.size() && i < begin + kPageSize; ++i) {
    const int type = Base(m_records[i]).Type;
    if (type == kRecordTypeChat || type == kRecordTypeSystem || type == kRecordTypeMedia)
      m_view.rows.push_back(&m_records[i]);
  }
  m_view.select = m_view.rows.empty() ? -1 : std::min(select, int(m_view.rows.size()) - 1);
}

void RecordPager::Previous() {
  --m_page;
  if (m_page < 0) {
    m_page = 0;
    return;
  }
  Draw(0);
  m_view.prevEnabled = m_page > 0;
  m_view.nextEnabled = !(m_end && PageEndsAtLast());
}

void RecordPager::Next() {
  const size_t nextBegin = size_t(m_page + 1) * kPageSize;
  if (nextBegin < m_records.size()) {
    ++m_page;
    Draw(0);
    m_view.prevEnabled = m_page > 0;
    m_view.nextEnabled = !(m_end && PageEndsAtLast());
    return;
  }
  if (m_end) return;
  // The next page is the one asked for; a query that finds nothing steps
  // back to this one, and one that never ran leaves it shown.
  const int page = m_page++;
  Load();
  if (!m_ended) {
    m_page = page;
    Draw(0);
  }
}

const Record* RecordPager::RowRecord(int row) const {
  if (row < 0 || row >= int(m_view.rows.size())) return nullptr;
  return m_view.rows[size_t(row)];
}

void RecordPager::DeleteRows(std::vector<int> rows, const std::function<void(const Record&)>& remove) {
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  if (rows.empty()) return;
  const int topmost = rows.front();
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    const size_t index = PageBegin() + size_t(*it);
    if (*it < 0 || index >= m_records.size()) continue;
    if (remove) remove(m_records[index]);
    m_records.erase(m_records.begin() + std::ptrdiff_t(index));
  }
  m_pageCount = int((m_records.size() + kPageSize - 1) / kPageSize);
  Draw(0);
  bool loading = false;
  if (m_view.rows.empty()) {
    if (m_page >= m_pageCount) {
      if (m_end) {
        m_page = std::max(0, m_page - 1);
      } else {
        Load();
        loading = true;
      }
    }
    if (!loading) Draw(0);
  } else {
    Draw(topmost - 1 < 0 ? 0 : topmost - 1);
  }
  if (m_view.rows.empty() && !loading) m_view.select = -1;
  m_view.prevEnabled = m_page > 0;
  m_view.nextEnabled = !(m_end && m_page >= m_pageCount - 1);
}

// ----- contacts mode -----

std::string SubscriptionText(const std::string& sub) {
  if (sub == g_subscribe_both) return "互为好友";
  if (sub == g_subscribe_from) return "加我为好友";
  if (sub == g_subscribe_to) return "我的好友";
  return "相互均不为好友";
}

std::string ContactRowText(const RosterEntry& e, int column) {
  switch (column) {
    case 0: return DisplayNameOf(e);
    case 1: return e.user;
    case 2: return e.group;
    case 3: return SubscriptionText(e.subscription);
    default: return {};
  }
}

std::vector<size_t> ContactRowEntries(const Snapshot& s, const std::string& groupFilter, const std::string& searchText,
                                      const std::function<bool(const std::string&)>& isGateway) {
  std::vector<size_t> out;
  out.reserve(s.roster.size());
  for (size_t i = 0; i < s.roster.size(); ++i) {
    const RosterEntry& e = s.roster[i];
    if (isGateway && isGateway(e.bareJid)) continue;
    if (!groupFilter.empty() && e.group != groupFilter) continue;
    const std::string& name = e.nick.empty() ? e.user : e.nick;
    if (!searchText.empty() && name.find(searchText) == std::string::npos && e.user != searchText) continue;
    out.push_back(i);
  }
  return out;
}

std::vector<ContactRow> ContactRows(const Snapshot& s, const std::string& groupFilter, const std::string& searchText,
                                    const std::function<bool(const std::string&)>& isGateway) {
  std::vector<ContactRow> out;
  for (size_t i : ContactRowEntries(s, groupFilter, searchText, isGateway)) {
    const RosterEntry& e = s.roster[i];
    out.push_back({ContactRowText(e, 0), ContactRowText(e, 1), ContactRowText(e, 2), ContactRowText(e, 3), e.id});
  }
  return out;
}

MenuState MenuStateFor(const std::string& sub) {
  MenuState m;
  m.subscribeGrey = sub == g_subscribe_both || sub == g_subscribe_to;
  m.unsubscribeGrey = sub == g_subscribe_from || sub == g_subscribe_none;
  return m;
}

std::vector<RosterCall> UnsubscribeCalls(const RosterEntry& e) {
  if (e.subscription == g_subscribe_none) return {{RosterCall::kRemove, e.fullJid}};
  return {{RosterCall::kUnsubscribe, e.fullJid}};
}

DeletePlan DeletePlanFor(const RosterEntry& e) {
  DeletePlan p;
  if (e.subscription == g_subscribe_both || e.subscription == g_subscribe_to) {
    p.leafUnderContacts = true;
    p.calls = {{RosterCall::kUnsubscribe, e.fullJid}, {RosterCall::kRemove, e.fullJid}};
  } else {
    p.calls = {{RosterCall::kRemove, e.fullJid}, {RosterCall::kDeleteStranger, e.fullJid}};
  }
  return p;
}

// ----- layout -----

Layout ComputeLayout(int width, const RECT& inner, int groupBoxHeight, SIZE button) {
  const int W = width - 10;
  RECT T = inner;
  T.left += 4;
  T.right += 180 - W;
  T.bottom -= 4;
  const int tw = T.right - T.left;
  const int th = T.bottom - T.top;
  const int B = groupBoxHeight;
  const int w = button.cx, h = button.cy;
  auto rect = [](int l, int t, int cx, int cy) { return RECT{l, t, l + std::max(0, cx), t + std::max(0, cy)}; };
  Layout L{};
  L.tree = T;
  L.groupBox = rect(T.right + 7, T.top - 5, W - tw - 25, B);
  L.contacts = rect(T.right + 8, B + 32, W - tw - 26, th - B - 40);
  L.records = rect(T.right + 8, B + 32, W - tw - 26, 215);
  L.view = rect(T.right + 7, B + 275, W - tw - 23, T.bottom - B - 273);
  L.next = rect(inner.right - w - 5, B + 251, w, h);
  L.prev = rect(inner.right - 2 * w - 10, B + 251, w, h);
  L.remove = rect(inner.right - 3 * w - 15, B + 251, w, h);
  L.removeContacts = rect(inner.right - w - 4, inner.bottom - h - 5, w, h);
  L.contactsLastColumn = W - tw - 385;
  L.recordsContentColumn = W - tw - 300;
  return L;
}

}  // namespace history
