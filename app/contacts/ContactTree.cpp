/*
 * Keeps the lines of a contacts tree in step with the roster: contacts under nested groups, online
 * before offline, then by name. The counts live in the group labels themselves, as "name
 * (online/total)", and are read back from there. Two caches save walks: lines_ maps an id to its
 * line and to what that line counted as, groups_ maps a parent to its child groups by name; their
 * handles are checked against the tree before use. LoadRoster builds everything anew,
 * UpdateContact and UpdateContacts move single lines and correct the labels above them, and
 * UpdateCounts recounts when a label or a cached count cannot be used.
 */
#include "app/contacts/ContactTree.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <strings.h>

#include "app/store/CommonHelpers.h"
#include "core/JabberID.h"
#include "xmpp/XMPPCommunity.h"
#include "xmpp/XMPPIds.h"
#include "xmpp/XMPPRoster.h"

namespace contacts {

namespace {

// The format must have exactly one int conversion. The text is cut at 255 bytes.
std::string Format(const char* format, int a) {
  char buf[256];
  std::snprintf(buf, sizeof buf, format, a);
  return buf;
}

std::string Format(const char* format, int a, int b) {
  char buf[256];
  std::snprintf(buf, sizeof buf, format, a, b);
  return buf;
}

// Cut at 511 bytes, so a very long name shortens the message and does not overrun the buffer.
std::string Format(const char* format, const std::string& s) {
  char buf[512];
  std::snprintf(buf, sizeof buf, format, s.c_str());
  return buf;
}

// Contacts with the subscriptions none, from and remove get no line. Null is compared as an empty
// text.
bool IsListed(const char* subscribe) {
  const char* s = subscribe ? subscribe : "";
  return std::strcmp(s, g_subscribe_none) != 0 && std::strcmp(s, g_subscribe_from) != 0 &&
         std::strcmp(s, g_subscribe_remove) != 0;
}

// The parts of a group path: empty parts between or before names are left
// out ("A//B" is A/B); an empty last part, or an empty path, is "其他".
std::vector<std::string> SplitGroupPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t slash = path.find('/', start);
    const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    // The last part is added even when it is empty, so the result has at least one part: "A/"
    // gives "A" and "其他".
    if (slash == std::string::npos) {
      parts.push_back(part.empty() ? kOtherGroup : part);
      break;
    }
    if (!part.empty()) parts.push_back(part);
    start = slash + 1;
  }
  return parts;
}

}  // namespace

// Byte order, with "其他" behind every other name. The sibling maps, the place of a new group and
// the sort in LoadRoster all depend on this one order; a change here must be made there too.
int CompareGroupNames(const std::string& a, const std::string& b) {
  static const std::string_view other(kOtherGroup);
  const bool aOther = a == other, bOther = b == other;
  if (aOther) return bOther ? 0 : 1;
  if (bOther) return -1;
  const int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// The last face of the list stands for offline: with 20 faces, show 0 gives face 19 whatever the
// contact's own face is. A face out of range falls back to 0. A photo is wanted for a positive key
// while the contact is not offline.
LinePicture ChooseLinePicture(int show, int face, int faceCount, int picKey) {
  LinePicture p;
  p.face = face < 0 || face >= faceCount ? 0 : face;
  if (show == 0) p.face = faceCount > 0 ? faceCount - 1 : 0;
  else if (show == 3 || show == 4) p.overlay = 0;
  else if (show == 5) p.overlay = 1;
  p.photo = picKey > 0 && show != 0;
  return p;
}

std::string StatusImageName(int show) {
  switch (show) {
    case 0: return "mur-offline";
    case 1:
    case 2: return "mur-online";
    case 3: return "mur-away";
    case 4:
    case 5: return "mur-busy";
    default: return "mur-";
  }
}

std::string ClientIconName(const std::string& resource) {
  if (resource.empty()) return std::string();
  const char* r = resource.c_str();
  // These resources must match as a whole, in either case; "mur" below is a prefix, so "MUR12" is
  // a phone as well.
  if (!strcasecmp(r, "win")) return "pc-audio";
  if (!strcasecmp(r, "S60") || !strcasecmp(r, "SPN") || !strcasecmp(r, "ppc")) return "phone-audio";
  if (!strcasecmp(r, "plm") || !strncasecmp(r, "mur", 3)) return "phone";
  return std::string();
}

std::string DistanceIconName(double metres) {
  // Whole kilometres, cut and not rounded: 1999 metres is 1 and gives "Shoes", 2000 metres is 2
  // and gives "Bicycles".
  const long long km = static_cast<long long>(metres / 1000.0);
  if (km < 2) return "Shoes";
  if (km < 20) return "Bicycles";
  if (km < 500) return "Automotive";
  if (km < 5000) return "Aircraft";
  return "Earth";
}

std::string DistanceTip(double metres) {
  const long long d = static_cast<long long>(metres);
  // The kilometres are cut here too, so 1999 metres reads as 1公里.
  if (d < 1000) return "距离约小于1公里";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%lld公里", "距离约", static_cast<long long>(double(d) / 1000.0));
  return buf;
}

std::string PaneTitle(int pane, int online, int total) {
  switch (pane) {
    case 0: return Format("  我的联系人(%d/%d)", online, total);
    case 1: return Format("  陌生人(%d)", total);
    case 2: return Format("  黑名单(%d)", total);
    case 3: return Format("  服务(%d)", total);
    default: return std::string();
  }
}

ServiceRoute RouteService(DWORD id, DWORD blogId, DWORD cmsId, bool locationServiceOnline) {
  // A zero blogId or cmsId means there is no such service, so it matches nothing, not even a
  // service whose id is 0.
  if (blogId && id == blogId) return ServiceRoute::kBlog;
  if (cmsId && id == cmsId) return locationServiceOnline ? ServiceRoute::kContentPage : ServiceRoute::kNothing;
  return ServiceRoute::kConversation;
}

std::string CutAtCharacter(const std::string& text, size_t maxBytes) {
  size_t n = 0;
  while (n < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[n]);
    // A byte from 0x81 to 0xFE opens a two-byte character, which is kept or dropped as a whole.
    // Two such characters cut at 3 bytes leave 2 bytes. A lead byte at the very end of the text
    // counts as one byte.
    const size_t len = (c >= 0x81 && c <= 0xFE && n + 1 < text.size()) ? 2 : 1;
    if (n + len > maxBytes) break;
    n += len;
  }
  return text.substr(0, n);
}

// ---------------------------------------------------------------- ContactTree

ContactTree::ContactTree(TreeModel& tree, XMPPRoster& roster, Hooks hooks)
    : tree_(tree), roster_(roster), hooks_(std::move(hooks)) {}

void ContactTree::Warn(const std::string& text) const {
  if (hooks_.warn) hooks_.warn(text);
}

int ContactTree::RosterIndex(DWORD_PTR data) const {
  // Item data can be wider than a roster id: a value that does not fit in 32 bits, or is one of
  // the marks for groups, strangers or blacklisted users, answers -1 and is not looked up.
  if (data != DWORD(data) || !IsRosterId(DWORD(data))) return -1;
  return roster_.Find(DWORD(data), 0);
}

// The nickname, or the user part of the JID when there is none. Sorting, placing and drawing lines
// in order all rest on this name, and NameView must choose the same way.
std::string ContactTree::RosterName(int index) const {
  const char* nick = roster_.GetNick(index);
  if (nick && *nick) return nick;
  const CJabberID* jid = roster_.GetJabberID(index);
  return jid ? jid->User() : std::string();
}

// ----- kinds of line

bool ContactTree::IsLooseGroup(HTREEITEM item) const {
  return item && IsLooseGroupData(DWORD(tree_.GetItemData(item)));
}

std::string ContactTree::GroupName(HTREEITEM item) const {
  if (!item) return std::string();
  // A contact answers for the group it stands in, so the call climbs until it meets a group line
  // or runs out of parents.
  if (!IsLooseGroup(item)) return GroupName(tree_.GetParentItem(item));
  const std::string text = tree_.GetItemText(item);
  // The count follows the last blank, so blanks inside a name survive: "Old friends (2/5)" gives
  // "Old friends". This holds as long as the count itself is written without a blank.
  const size_t blank = text.rfind(' ');
  return blank == std::string::npos ? text : text.substr(0, blank);
}

std::string ContactTree::GroupPath(HTREEITEM item) const {
  if (item && !IsLooseGroup(item)) item = tree_.GetParentItem(item);
  std::string path;
  // Climbs from the innermost group and puts each name in front: B below A gives "A/B", the form
  // in which the roster stores a contact's group.
  for (HTREEITEM g = item; g && IsLooseGroup(g); g = tree_.GetParentItem(g))
    path = path.empty() ? GroupName(g) : GroupName(g) + "/" + path;
  return path;
}

bool ContactTree::IsStrictGroup(HTREEITEM item) const {
  if (!item) return false;
  const DWORD data = DWORD(tree_.GetItemData(item));
  // "其他" counts as an ordinary group even when its line carries the reserved mark.
  return data == kGroupData || (data == kReservedGroupData && GroupName(item) == kOtherGroup);
}

bool ContactTree::IsContactItem(HTREEITEM item, bool strict) const {
  if (!item) return false;
  const DWORD_PTR data = tree_.GetItemData(item);
  const bool rosterId = data == DWORD(data) && IsRosterId(DWORD(data));
  HTREEITEM parent = tree_.GetParentItem(item);
  // Under strict, a line inside a group is judged by that group, so a contact in a reserved
  // network group is refused. A top-level line has no group to ask and is judged by its data.
  if (!parent || !strict) return rosterId;
  return IsStrictGroup(parent);
}

std::string ContactTree::GetItemJid(HTREEITEM item, bool full) const {
  if (!item) return std::string();
  const DWORD_PTR data = tree_.GetItemData(item);
  // Stranger and blacklist lines share one data value each, so their text is the only thing that
  // tells who they are. full matters for roster contacts alone.
  if (data != kStrangerData && data != kBlacklistedData) {
    const int index = RosterIndex(data);
    if (const CJabberID* jid = index >= 0 ? roster_.GetJabberID(index) : nullptr)
      return full ? jid->Full() : jid->Partial();
  }
  return tree_.GetItemText(item) + "@mur";
}

HTREEITEM ContactTree::FindItemByData(HTREEITEM parent, DWORD data) const {
  // Null asks the cache first and remembers what the walk finds. The walk starts from TVI_ROOT,
  // not from null, or it would come back to this branch.
  if (!parent) {
    if (HTREEITEM known = KnownLine(data)) return known;
    HTREEITEM found = FindItemByData(TVI_ROOT, data);
    if (found) lines_[data].item = found;
    return found;
  }
  for (HTREEITEM c = tree_.GetChildItem(parent); c; c = tree_.GetNextSiblingItem(c)) {
    // A line with children is searched but not compared itself, so the data of a filled group is
    // not matched here.
    if (tree_.ItemHasChildren(c)) {
      if (HTREEITEM found = FindItemByData(c, data)) return found;
    } else if (DWORD(tree_.GetItemData(c)) == data) {
      return c;
    }
  }
  return nullptr;
}

HTREEITEM ContactTree::KnownLine(DWORD data) const {
  // A cached handle can outlive its line, so the entry counts only if the handle is still an item,
  // carries the same data and has no children. Anything else is treated as unknown, and the caller
  // walks.
  const auto it = lines_.find(data);
  if (it != lines_.end() && it->second.item && tree_.IsItem(it->second.item) &&
      DWORD(tree_.GetItemData(it->second.item)) == data && !tree_.ItemHasChildren(it->second.item))
    return it->second.item;
  return nullptr;
}

// ----- groups

ContactTree::SiblingGroups& ContactTree::Siblings(HTREEITEM parent) const {
  // The children of a parent are read when first asked for and then kept. An entry that is not
  // exact has an empty map and tells the callers to walk the tree. Groups A, C, B are not exact,
  // nor is a group that stands behind a contact.
  if (const auto found = groups_.find(parent); found != groups_.end()) return found->second;
  SiblingGroups& s = groups_[parent];
  // Read from the tree: exact when the groups lead, in order, each name once.
  bool pastGroups = false;
  const std::string* last = nullptr;
  for (HTREEITEM c = tree_.GetChildItem(parent ? parent : TVI_ROOT); c && s.exact; c = tree_.GetNextSiblingItem(c)) {
    if (!IsLooseGroup(c)) {
      pastGroups = true;
      continue;
    }
    std::string name = GroupName(c);
    if (pastGroups || (last && CompareGroupNames(*last, name) >= 0)) s.exact = false;
    const auto added = s.byName.emplace(std::move(name), c);
    if (!added.second) s.exact = false;
    // Points at the key in the map, because name was moved from just above.
    last = &added.first->first;
  }
  if (!s.exact) s.byName.clear();
  return s;
}

bool ContactTree::IsGroupLineOf(HTREEITEM item, HTREEITEM parent, const std::string& name) const {
  // The name is compared as well as the place: a handle may still be an item of this parent and
  // yet show another group after a rename.
  return tree_.IsItem(item) && tree_.GetParentItem(item) == parent && IsLooseGroup(item) && GroupName(item) == name;
}

void ContactTree::NoteGroupLine(HTREEITEM parent, HTREEITEM item, const std::string& name, const std::string* oldName) {
  // To be called once the line stands in the tree with its new text, since its place is judged by
  // its neighbours. Among A and D, a B added behind D breaks the order: the map is given up, and
  // lookups under this parent walk from then on.
  const auto found = groups_.find(parent);
  if (found == groups_.end()) return;  // read from the tree when first asked
  SiblingGroups& s = found->second;
  if (!s.exact) return;
  if (oldName) {
    const auto old = s.byName.find(*oldName);
    if (old != s.byName.end() && old->second == item) s.byName.erase(old);
  }
  // In order between the lines beside it, groups before it, and a name no
  // other line of the parent has.
  bool inOrder = true;
  if (HTREEITEM prev = tree_.GetPrevSiblingItem(item))
    inOrder = IsLooseGroup(prev) && CompareGroupNames(GroupName(prev), name) < 0;
  if (HTREEITEM next = tree_.GetNextSiblingItem(item); inOrder && next && IsLooseGroup(next))
    inOrder = CompareGroupNames(name, GroupName(next)) < 0;
  const auto same = s.byName.find(name);
  // An entry of the same name whose line is gone does no harm; it is overwritten at the end.
  if (same != s.byName.end() && same->second != item && tree_.IsItem(same->second)) inOrder = false;
  if (!inOrder) {
    s.exact = false;
    s.byName.clear();
    return;
  }
  s.byName.insert_or_assign(name, item);
}

HTREEITEM ContactTree::FindChildGroupByWalk(HTREEITEM parent, const std::string& name) const {
  for (HTREEITEM c = tree_.GetChildItem(parent ? parent : TVI_ROOT); c; c = tree_.GetNextSiblingItem(c))
    if (IsLooseGroup(c) && GroupName(c) == name) return c;
  return nullptr;
}

HTREEITEM ContactTree::FindChildGroup(HTREEITEM parent, const std::string& name) const {
  SiblingGroups& s = Siblings(parent);
  if (!s.exact) return FindChildGroupByWalk(parent, name);
  // Beyond the greatest name (groups made in order): none, without a search.
  if (s.byName.empty() || GroupOrder()(std::prev(s.byName.end())->first, name)) return nullptr;
  const auto it = s.byName.find(name);
  if (it == s.byName.end()) return nullptr;
  if (IsGroupLineOf(it->second, parent, name)) return it->second;
  if (!tree_.IsItem(it->second)) {
    // Deleted since, with whatever stood below it.
    groups_.erase(it->second);
    s.byName.erase(it);
    return nullptr;
  }
  // The line is there but no longer this group: read the parent again.
  groups_.erase(parent);
  // The second call reads the children afresh, so its entries agree with the tree or it falls back
  // to the walk.
  return FindChildGroup(parent, name);
}

HTREEITEM ContactTree::GroupPlaceByWalk(HTREEITEM parent, const std::string& name) const {
  // After the groups that sort before it; groups stand before the contacts.
  HTREEITEM after = TVI_FIRST;
  for (HTREEITEM c = tree_.GetChildItem(parent ? parent : TVI_ROOT); c && IsLooseGroup(c);
       c = tree_.GetNextSiblingItem(c)) {
    // Stops at the first group that sorts behind the name, so a group with an equal name stays in
    // front of the new one.
    if (CompareGroupNames(GroupName(c), name) > 0) break;
    after = c;
  }
  return after;
}

// Expects that no group of this name stands under the parent; GetGroupPath looks before it calls.
// The place comes from the sibling map while it is exact, else from a walk.
HTREEITEM ContactTree::CreateGroup(HTREEITEM parent, const std::string& name) {
  HTREEITEM after = TVI_FIRST;
  SiblingGroups& s = Siblings(parent);
  auto above = s.byName.end();
  if (s.exact) {
    // After the greatest name below the new one that still stands there.
    const bool last = s.byName.empty() || GroupOrder()(std::prev(s.byName.end())->first, name);
    above = last ? s.byName.end() : s.byName.upper_bound(name);
    // Steps down from the first greater name until a line is found that still stands. With A, C
    // and F, a new D goes behind C; if C has been deleted, its entry is dropped and D goes behind
    // A.
    while (above != s.byName.begin()) {
      const auto below = std::prev(above);
      if (IsGroupLineOf(below->second, parent, below->first)) {
        after = below->second;
        break;
      }
      if (tree_.IsItem(below->second)) {
        // Not the line it was: the tree decides.
        groups_.erase(parent);
        // The cached children were forgotten just above, so this call reads them again and starts
        // from what the tree holds now.
        return CreateGroup(parent, name);
      }
      groups_.erase(below->second);
      s.byName.erase(below);
    }
  } else {
    after = GroupPlaceByWalk(parent, name);
  }
  // The kind is fixed here by the name and the parent: a reserved name is a reserved group at any
  // depth, and a group below a reserved one becomes a reserved subgroup. GroupMenu greys renaming
  // and deleting for both kinds.
  DWORD data = kGroupData;
  if (IsOtherIMName(name.c_str())) {
    data = kReservedGroupData;
  } else if (parent) {
    const DWORD p = DWORD(tree_.GetItemData(parent));
    if (p != kGroupData && p != 1) data = kReservedSubgroupData;
  }
  // A new group starts with a zero count; whoever puts contacts in it corrects the label
  // afterwards. The label must have this form from the start, because GroupName and AdjustCounts
  // read it back.
  const std::string text = name + " (0/0)";
  HTREEITEM group = tree_.InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, text.c_str(),
                                     Icon("GroupClose"), Icon("GroupOpen"), 0, 0, LPARAM(data),
                                     parent ? parent : TVI_ROOT, after);
  if (!group) return nullptr;
  // In its place by the names beside it.
  if (s.exact) s.byName.emplace_hint(above, name, group);
  return group;
}

// Finds or makes one group for each part of the path and answers the innermost. "A/B" with A
// present makes only B. An empty path leads to "其他".
HTREEITEM ContactTree::GetGroupPath(HTREEITEM parent, const std::string& path) {
  HTREEITEM at = parent == TVI_ROOT ? nullptr : parent;
  for (const std::string& name : SplitGroupPath(path)) {
    HTREEITEM group = FindChildGroup(at, name);
    at = group ? group : CreateGroup(at, name);
  }
  return at;
}

HTREEITEM ContactTree::AddNewGroup(const std::string& name) {
  // Goes behind the last group whatever its name is, so the sibling order may break; NoteGroupLine
  // decides whether the map can still be used.
  HTREEITEM after = TVI_FIRST;
  for (HTREEITEM c = tree_.GetChildItem(TVI_ROOT); c && IsLooseGroup(c); c = tree_.GetNextSiblingItem(c)) after = c;
  HTREEITEM group = tree_.InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM,
                                     (name + " (0/0)").c_str(), Icon("GroupClose"), Icon("GroupOpen"), 0, 0,
                                     LPARAM(kGroupData), TVI_ROOT, after);
  if (group) NoteGroupLine(nullptr, group, name);
  return group;
}

void ContactTree::CollectGroupNames(std::vector<std::string>* out, const char* exclude) const {
  if (!out) return;
  out->clear();
  for (HTREEITEM c = tree_.GetChildItem(TVI_ROOT); c; c = tree_.GetNextSiblingItem(c)) {
    // Reserved network groups are left out: these names are offered as targets for moving, and
    // exclude takes out the group that is being moved.
    if (!IsStrictGroup(c)) continue;
    const std::string name = GroupName(c);
    if (exclude && name == exclude) continue;
    out->push_back(name);
  }
}

std::string ContactTree::MakeNewGroupName() const {
  std::string name = "新组";
  // Tries 新组, then 新组1, 新组2 and so on until no top-level group has the name.
  for (int n = 1; FindChildGroup(nullptr, name); ++n) name = Format("新组%d", n);
  return name;
}

// ----- loads and updates

void ContactTree::InsertContact(HTREEITEM group, int index) {
  InsertLine(group, roster_.GetID(index), RosterName(index), int(roster_.GetShow(index)));
}

HTREEITEM ContactTree::InsertLine(HTREEITEM group, DWORD id, const std::string& name, int show, HTREEITEM after) {
  const int image = Icon(StatusImageName(show).c_str());
  HTREEITEM line = tree_.InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, name.c_str(), image,
                                    image, 0, 0, LPARAM(id), group, after);
  // The caller counts it in the label.
  lines_[id] = Line{line, show != 0 ? 1 : 0};
  return line;
}

void ContactTree::LoadRoster() {
  // Both caches hold handles of the lines deleted here, so they are emptied before a group is
  // looked up or made.
  tree_.DeleteAllItems();
  lines_.clear();
  ForgetAllGroups();
  // The roster is read once, in its own order. The groups are then made,
  // each group text resolved once, in the group order of the texts (so that
  // each new group mostly goes after its siblings, found without a
  // search); the contacts are put in their final order (online before
  // offline, then by name; equal ones in roster order, as the tree's stable
  // sort leaves them) and appended in that order, so the tree needs no
  // sort; and the group labels are counted from what was read, not from
  // the store again.
  struct Count {
    int total = 0, online = 0;
  };
  struct Group {
    HTREEITEM line = nullptr;
    Count direct;  // its own contacts
  };
  std::unordered_map<std::string, Group> groups;
  struct Entry {
    bool online;
    int show;
    DWORD id;
    std::string name;
    Group* group;
  };
  std::vector<Entry> entries;
  const int size = roster_.GetSize();
  entries.reserve(size_t(size));
  for (int i = 0; i < size; ++i) {
    if (!IsListed(roster_.GetSubscribe(i))) continue;
    const int show = int(roster_.GetShow(i));
    // Contacts hidden by the filter are not counted either, so the labels then show the online
    // contacts as the total.
    if (onlineOnly_ && show == 0) continue;
    const char* text = roster_.GetGroup(i);
    // Elements of an unordered_map keep their address when it grows, which lets entries and texts
    // hold pointers to the groups.
    Group& group = groups.try_emplace(text ? text : "").first->second;
    ++group.direct.total;
    group.direct.online += show != 0 ? 1 : 0;
    entries.push_back(Entry{show != 0, show, roster_.GetID(i), RosterName(i), &group});
  }
  // The group order of the texts: "其他" (or none) last, else the bytes.
  struct Text {
    std::string text;
    bool other;
    Group* group;
  };
  std::vector<Text> texts;
  texts.reserve(groups.size());
  for (auto& [text, group] : groups) {
    // An empty text and "其他" are two keys here but lead to one line, so their counts have to be
    // added together further down.
    const bool other = text.empty() || text == kOtherGroup;
    texts.push_back(Text{other ? kOtherGroup : text, other, &group});
  }
  std::sort(texts.begin(), texts.end(), [](const Text& a, const Text& b) {
    return a.other != b.other ? b.other : a.text.compare(b.text) < 0;
  });
  for (const Text& t : texts) t.group->line = GetGroupPath(nullptr, t.text);
  // Sorted as small keys (the names stay where they are).
  struct Key {
    bool online;
    std::string_view name;
    size_t entry;
  };
  std::vector<Key> order;
  order.reserve(entries.size());
  // The keys view the names inside entries, so entries must not change from here until the lines
  // are made.
  for (size_t i = 0; i < entries.size(); ++i) order.push_back(Key{entries[i].online, entries[i].name, i});
  std::stable_sort(order.begin(), order.end(), [](const Key& a, const Key& b) {
    if (a.online != b.online) return a.online;
    return a.name.compare(b.name) < 0;
  });
  lines_.reserve(entries.size());
  for (const Key& k : order) {
    const Entry& e = entries[k.entry];
    InsertLine(e.group->line, e.id, e.name, e.show);
  }
  // Each group's own lines count for it and every group above it. A text
  // without "/" names a top-level group of that name ("其他" when empty),
  // which the tree need not be asked about.
  struct Label {
    Count count;
    const std::string* name = nullptr;  // null: read from the line
  };
  std::unordered_map<HTREEITEM, Label> labels;
  labels.reserve(groups.size());
  static const std::string other(kOtherGroup);
  for (const auto& [text, group] : groups) {
    if (text.find('/') == std::string::npos) {
      Label& l = labels[group.line];
      l.count.total += group.direct.total;
      l.count.online += group.direct.online;
      l.name = text.empty() ? &other : &text;
      continue;
    }
    // With 2 contacts in A and 3 in A/B, B counts 3 and A counts 5: the three are added once for B
    // and once for A.
    for (HTREEITEM g = group.line; g && IsLooseGroup(g); g = tree_.GetParentItem(g)) {
      Label& l = labels[g];
      l.count.total += group.direct.total;
      l.count.online += group.direct.online;
    }
  }
  for (const auto& [line, l] : labels)
    tree_.SetItemText(line, (l.name ? *l.name : GroupName(line)) + Format(" (%d/%d)", l.count.online, l.count.total));
}

// Deletes the line and makes a new one if the contact still belongs in the tree, so arriving,
// moving, renaming, changing presence and leaving take the same path. An id the roster does not
// list ends with the line gone.
void ContactTree::UpdateContact(DWORD id) {
  // Only the groups the line leaves and joins change: the line goes to its
  // place among its group's lines (which stand sorted), and the labels of
  // both groups and the groups above them are corrected by what the line
  // counted; the other groups keep their order and their counts, as a whole
  // sort and recount would leave them.
  bool wasCaret = false;
  HTREEITEM oldGroup = nullptr;
  int wasOnline = -1;  // not known: the old groups are recounted
  if (HTREEITEM line = FindItemByData(nullptr, id)) {
    // Caret and group are read before the deletion, which takes the line and moves the caret
    // elsewhere.
    wasCaret = tree_.GetSelectedItem() == line;
    oldGroup = tree_.GetParentItem(line);
    // The roster may already hold the new presence, so the old one comes from the cache. For an
    // online contact going offline in a group at (2/5), the label becomes (1/4) and then (1/5).
    if (const auto it = lines_.find(id); it != lines_.end()) wasOnline = it->second.counted;
    tree_.DeleteItem(line);
  }
  lines_.erase(id);
  HTREEITEM newGroup = nullptr;
  bool online = false;
  int index = RosterIndex(id);
  if (index >= 0 && !IsListed(roster_.GetSubscribe(index))) index = -1;
  if (index >= 0 && !(onlineOnly_ && roster_.GetShow(index) == 0)) {
    const char* groupText = roster_.GetGroup(index);
    const int show = int(roster_.GetShow(index));
    online = show != 0;
    newGroup = GetGroupPath(nullptr, groupText ? groupText : "");
    const std::string name = RosterName(index);
    HTREEITEM line = InsertLine(newGroup, id, name, show, PlaceInGroup(newGroup, online, name, index));
    // The new line is another item, so the caret has to be given back, with its group opened to
    // show it.
    if (wasCaret) {
      tree_.SetItemImage(newGroup, Icon("GroupOpen"), Icon("GroupClose"));
      tree_.Expand(newGroup, TVE_EXPAND);
      tree_.SelectItem(line);
    }
  }
  if (oldGroup) {
    // Without a cached count nothing can be subtracted, so the old group and the groups above it
    // are counted from the roster.
    if (wasOnline < 0) RecountUpwards(oldGroup);
    else AdjustCounts(oldGroup, -wasOnline, -1);
  }
  if (newGroup) AdjustCounts(newGroup, online ? 1 : 0, 1);
}

bool ContactTree::SortsAfter(int i, bool o, std::string_view lineName, bool online, const std::string& name,
                             int index) const {
  // If the presence differs, the standing line sorts behind the newcomer exactly when the newcomer
  // is online.
  if (o != online) return online;
  const int c = lineName.compare(name);
  // Equal names stand in the roster's order, as a whole load's stable sort
  // leaves them.
  return c > 0 || (c == 0 && i > index);
}

HTREEITEM ContactTree::PlaceInGroup(HTREEITEM group, bool online, const std::string& name, int index) const {
  // After the subgroups and every line that does not sort after the new
  // one.
  HTREEITEM after = TVI_FIRST;
  std::string scratch;
  for (HTREEITEM c = tree_.GetChildItem(group); c; c = tree_.GetNextSiblingItem(c)) {
    const DWORD_PTR data = tree_.GetItemData(c);
    if (!IsLooseGroupData(DWORD(data))) {
      const int i = RosterIndex(data);
      // A line whose id has left the roster counts as offline with an empty name, as in
      // CompareItems.
      const bool o = i >= 0 && roster_.GetShow(i) != 0;
      if (SortsAfter(i, o, NameView(i, &scratch), online, name, index)) break;
    }
    after = c;
  }
  return after;
}

void ContactTree::UpdateContacts(std::vector<DWORD> ids) {
  // Each id must stand in the list once: the comparison of sizes below and the count of missing
  // lines depend on it.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  // The lines the tree holds for ids it has not seen lately: one walk.
  std::unordered_map<DWORD, HTREEITEM> found;
  for (DWORD id : ids)
    if (HTREEITEM known = KnownLine(id)) found.emplace(id, known);
  if (found.size() < ids.size()) {
    std::unordered_map<DWORD, HTREEITEM> wanted;
    for (DWORD id : ids)
      if (!found.count(id)) wanted.emplace(id, nullptr);
    // Ends the walk as soon as the last wanted line is found. An id without a line keeps it going
    // through the whole tree.
    size_t missing = wanted.size();
    std::function<void(HTREEITEM)> walk = [&](HTREEITEM parent) {
      for (HTREEITEM c = tree_.GetChildItem(parent); c && missing; c = tree_.GetNextSiblingItem(c)) {
        if (tree_.ItemHasChildren(c)) {
          walk(c);
          continue;
        }
        const auto it = wanted.find(DWORD(tree_.GetItemData(c)));
        if (it != wanted.end() && !it->second) {
          it->second = c;  // the first in depth-first order, as FindItemByData
          --missing;
        }
      }
    };
    walk(TVI_ROOT);
    for (const auto& [id, line] : wanted)
      if (line) {
        found.emplace(id, line);
        lines_[id].item = line;
      }
  }
  // Whether the contact of id gets a line again.
  auto shown = [this](DWORD id) {
    const int index = RosterIndex(id);
    return index >= 0 && IsListed(roster_.GetSubscribe(index)) && !(onlineOnly_ && roster_.GetShow(index) == 0);
  };
  // Out of their old places. A caret line's deletion moves the caret to a
  // line beside it, which may be the next one pushed: the caret goes back
  // to the first contact it was on that gets a line again, as one update
  // after the other would leave it.
  DWORD caretId = 0;
  bool hadCaret = false;
  for (DWORD id : ids) {
    const auto f = found.find(id);
    if (f != found.end()) {
      HTREEITEM line = f->second;
      if (tree_.GetSelectedItem() == line && !(hadCaret && shown(caretId))) {
        hadCaret = true;
        caretId = id;
      }
      HTREEITEM oldGroup = tree_.GetParentItem(line);
      int wasOnline = -1;
      // The cached count is used if it belongs to this very line; otherwise -1 has the old groups
      // recounted.
      if (const auto it = lines_.find(id); it != lines_.end() && it->second.item == line) wasOnline = it->second.counted;
      tree_.DeleteItem(line);
      lines_.erase(id);
      if (oldGroup) {
        if (wasOnline < 0) RecountUpwards(oldGroup);
        else AdjustCounts(oldGroup, -wasOnline, -1);
      }
    }
    lines_.erase(id);
  }
  // Into their groups: each group's newcomers in their order, placed in one
  // pass over its lines.
  struct Coming {
    DWORD id;
    int index;
    int show;
    std::string name;
  };
  // The order in which the groups were first met, because the map below has no order of its own to
  // rely on.
  std::vector<HTREEITEM> groupOrder;
  std::unordered_map<HTREEITEM, std::vector<Coming>> coming;
  for (DWORD id : ids) {
    if (!shown(id)) continue;
    const int index = RosterIndex(id);
    const int show = int(roster_.GetShow(index));
    const char* groupText = roster_.GetGroup(index);
    HTREEITEM group = GetGroupPath(nullptr, groupText ? groupText : "");
    auto [slot, added] = coming.try_emplace(group);
    if (added) groupOrder.push_back(group);
    slot->second.push_back(Coming{id, index, show, RosterName(index)});
  }
  for (HTREEITEM group : groupOrder) {
    std::vector<Coming>& lines = coming[group];
    // Must be the order that SortsAfter applies to the standing lines, since the merge below goes
    // through both lists once and does not look back.
    std::sort(lines.begin(), lines.end(), [](const Coming& a, const Coming& b) {
      if ((a.show != 0) != (b.show != 0)) return a.show != 0;
      const int c = a.name.compare(b.name);
      return c != 0 ? c < 0 : a.index < b.index;
    });
    HTREEITEM after = TVI_FIRST;
    size_t next = 0;
    int online = 0;
    HTREEITEM caretLine = nullptr;
    // Puts a newcomer behind the last line placed or passed, and becomes the point for the next
    // one.
    auto place = [&](const Coming& n) {
      after = InsertLine(group, n.id, n.name, n.show, after);
      online += n.show != 0 ? 1 : 0;
      if (hadCaret && n.id == caretId) caretLine = after;
    };
    std::string scratch;
    // Merges the newcomers into the sorted lines. With Ann and Dan standing and Bob and Eve
    // coming, all online, Bob is placed when the walk reaches Dan, and Eve by the loop behind it.
    // Newcomers go in front of c, so the walk does not meet them.
    for (HTREEITEM c = tree_.GetChildItem(group); c && next < lines.size(); c = tree_.GetNextSiblingItem(c)) {
      const DWORD_PTR data = tree_.GetItemData(c);
      if (!IsLooseGroupData(DWORD(data))) {
        const int i = RosterIndex(data);
        const bool o = i >= 0 && roster_.GetShow(i) != 0;
        const std::string_view name = NameView(i, &scratch);
        while (next < lines.size() &&
               SortsAfter(i, o, name, lines[next].show != 0, lines[next].name, lines[next].index))
          place(lines[next++]);
      }
      after = c;
    }
    // The rest behind every line (the walk went to the end).
    while (next < lines.size()) place(lines[next++]);
    // One correction for the whole batch of this group, carried up to the groups above it.
    AdjustCounts(group, online, int(lines.size()));
    if (caretLine) {
      tree_.SetItemImage(group, Icon("GroupOpen"), Icon("GroupClose"));
      tree_.Expand(group, TVE_EXPAND);
      tree_.SelectItem(caretLine);
    }
  }
}

// Chooses the name as RosterName does but does not copy a nickname. The view points into the
// roster or into scratch, so it holds until the next call with the same scratch or a change of the
// nickname.
std::string_view ContactTree::NameView(int index, std::string* scratch) const {
  if (index < 0) return std::string_view();
  const char* nick = roster_.GetNick(index);
  if (nick && *nick) return nick;
  const CJabberID* jid = roster_.GetJabberID(index);
  *scratch = jid ? jid->User() : std::string();
  return *scratch;
}

bool ContactTree::ReadLabelCounts(HTREEITEM group, int* online, int* total) const {
  return ReadLabelCounts(tree_.GetItemText(group), online, total);
}

bool ContactTree::ReadLabelCounts(const std::string& text, int* online, int* total) {
  // The label ends with " (online/total)", read as sscanf's "(%d/%d)" reads
  // it (blanks before a number, a sign), without its cost: the pane's
  // title sums every top-level label after each update.
  const size_t paren = text.rfind('(');
  if (paren == std::string::npos) return false;
  const char* p = text.c_str() + paren + 1;
  auto number = [&p](int* out) {
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    long long value = 0;
    // Held at 2^32 while digits follow, so a long run of them cannot overflow; the result is then
    // limited to the range of int.
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) value = std::min(value * 10 + (*p - '0'), 1LL << 32);
    *out = int(std::clamp(negative ? -value : value, (long long)INT_MIN, (long long)INT_MAX));
    return true;
  };
  // On false, online may already be written, so callers must not use the numbers then.
  if (!number(online) || *p++ != '/') return false;
  return number(total);
}

void ContactTree::AdjustCounts(HTREEITEM group, int online, int total) {
  // The new counts are gathered first and written once every label up to the top has read well, so
  // a bad one does not leave the chain half corrected. Adding one online contact turns (2/5) into
  // (3/6). A negative count, or more online than in total, is taken as a sign that the label is
  // wrong.
  std::vector<std::pair<HTREEITEM, std::pair<int, int>>> chain;
  for (HTREEITEM g = group; g && tree_.IsItem(g) && IsLooseGroup(g); g = tree_.GetParentItem(g)) {
    int o = 0, t = 0;
    if (!ReadLabelCounts(g, &o, &t) || o + online < 0 || t + total < 0 || o + online > t + total) {
      RecountUpwards(group);  // a label that does not read right is counted afresh
      return;
    }
    chain.emplace_back(g, std::make_pair(o + online, t + total));
  }
  for (const auto& [g, c] : chain) tree_.SetItemText(g, GroupName(g) + Format(" (%d/%d)", c.first, c.second));
}

void ContactTree::RecountUpwards(HTREEITEM item) {
  // Starts with the innermost group. Each call counts everything below its group again, so the
  // line above does not depend on the labels below it.
  for (HTREEITEM g = item; g && tree_.IsItem(g); g = tree_.GetParentItem(g))
    if (IsLooseGroup(g)) UpdateCounts(g, nullptr, nullptr);
}

void ContactTree::GetLabelTotals(int* total, int* online) {
  // One pass over the top level (after every update, however many groups
  // stand there); a label that does not read is counted afresh after it.
  int t = 0, o = 0;
  std::vector<HTREEITEM> unread;
  // A top-level label already includes its subgroups, so nothing below it is visited. Lines that
  // stand outside a group count by themselves.
  tree_.VisitChildren(TVI_ROOT, [&](HTREEITEM c, const std::string& text, DWORD_PTR data) {
    if (IsLooseGroupData(DWORD(data))) {
      int go = 0, gt = 0;
      if (!ReadLabelCounts(text, &go, &gt)) {
        unread.push_back(c);
        return;
      }
      t += gt;
      o += go;
    } else {
      ++t;
      const int index = RosterIndex(data);
      if (index >= 0 && roster_.GetShow(index) != 0) ++o;
    }
  });
  for (HTREEITEM c : unread) {
    int go = 0, gt = 0;
    UpdateCounts(c, &gt, &go);
    t += gt;
    o += go;
  }
  // Either pointer may be null when the caller wants one number.
  if (total) *total = t;
  if (online) *online = o;
}

void ContactTree::LoadBlacklist() {
  tree_.DeleteAllItems();
  ForgetAllGroups();
  // All the lines get the same data value, so the member's name in the text is what GetItemJid
  // later builds the JID from.
  const int image = Icon("Blacklist");
  for (int i = 0; i < roster_.GetBlacklistSize(); ++i) {
    const char* member = roster_.GetBlacklistMember(i);
    tree_.InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, member ? member : "", image, image,
                     0, 0, LPARAM(kBlacklistedData), TVI_ROOT, TVI_LAST);
  }
}

void ContactTree::LoadServices(XMPPCommunity& community) {
  tree_.DeleteAllItems();
  ForgetAllGroups();
  for (int i = 0; i < community.GetSize(); ++i) {
    const std::string type = community.GetType(i) ? community.GetType(i) : "";
    // Hidden services get no line, so a line's position is not an index into the community; the id
    // in its data identifies it.
    if (type == "hidden") continue;
    const int image = Icon(type == "robot" ? "Robot" : "Community");
    std::string text = community.GetNick(i) ? community.GetNick(i) : "";
    if (text.empty()) {
      // The user part; a service known by its domain alone shows that.
      if (const CJabberID* jid = community.GetJabberID(i)) text = jid->User().empty() ? jid->Full() : jid->User();
    }
    tree_.InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, text.c_str(), image, image, 0, 0,
                     LPARAM(community.GetID(i)), TVI_ROOT, TVI_LAST);
  }
}

void ContactTree::AddStranger(const std::string& user) {
  // The text is the stranger's identity here, compared byte for byte, and a second call for the
  // same user changes nothing.
  for (HTREEITEM c = tree_.GetChildItem(TVI_ROOT); c; c = tree_.GetNextSiblingItem(c))
    if (tree_.GetItemText(c) == user) return;
  const int image = Icon("Stranger");
  tree_.InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, user.c_str(), image, image, 0, 0,
                   LPARAM(kStrangerData), TVI_ROOT, TVI_LAST);
}

void ContactTree::RemoveStranger(const std::string& user) {
  for (HTREEITEM c = tree_.GetChildItem(TVI_ROOT); c; c = tree_.GetNextSiblingItem(c)) {
    if (tree_.GetItemText(c) == user) {
      tree_.DeleteItem(c);
      // c is no longer an item after the deletion, so the loop must not step on from it.
      return;
    }
  }
}

void ContactTree::RemoveNetworkGroup(const char* domain) {
  if (!domain) return;
  // The domain is mapped to the name its group bears in the tree. A domain outside these four
  // leaves the tree as it is.
  const char* network = nullptr;
  if (!strcasecmp(domain, g_gateway_msn)) network = "MSN";
  else if (!strcasecmp(domain, g_gateway_yahoo)) network = "yahoo";
  else if (!strcasecmp(domain, g_gateway_qq)) network = "QQ";
  else if (!strcasecmp(domain, g_gateway_icq)) network = "ICQ";
  if (!network) return;
  for (HTREEITEM c = tree_.GetChildItem(TVI_ROOT); c; c = tree_.GetNextSiblingItem(c)) {
    if (IsLooseGroup(c) && !strcasecmp(GroupName(c).c_str(), network)) {
      tree_.DeleteItem(c);
      break;
    }
  }
  // Called for its effect: it rewrites every group label and what lines_ remembers.
  GetCounts(nullptr, nullptr);
}

int ContactTree::SetAllOffline(HTREEITEM item) {
  // Changes the lines, not the roster, and leaves them where they stand. Answers the number of
  // contact lines below item, subgroups included; null means the whole tree.
  int lines = 0;
  const int offline = Icon("mur-offline");
  for (HTREEITEM c = tree_.GetChildItem(item ? item : TVI_ROOT); c; c = tree_.GetNextSiblingItem(c)) {
    if (IsLooseGroup(c)) {
      const int below = SetAllOffline(c);
      tree_.SetItemText(c, GroupName(c) + Format(" (0/%d)", below));
      lines += below;
    } else {
      tree_.SetItemImage(c, offline, offline);
      // The cached count must match the zero in the label, or the next update would subtract an
      // online contact that the label no longer has.
      lines_[DWORD(tree_.GetItemData(c))] = Line{c, 0};
      ++lines;
    }
  }
  return lines;
}

int ContactTree::Reset() { return SetAllOffline(nullptr); }

// ----- counts and order

void ContactTree::GetCounts(int* total, int* online) {
  // The pass starts at the root, which has no label of its own, and rewrites the labels of the
  // groups on the way.
  UpdateCounts(nullptr, total, online);
}

void ContactTree::UpdateCounts(HTREEITEM item, int* total, int* online) {
  int t = 0, o = 0;
  std::vector<HTREEITEM> groups;
  tree_.VisitChildren(item ? item : TVI_ROOT, [&](HTREEITEM c, const std::string&, DWORD_PTR data) {
    if (IsLooseGroupData(DWORD(data))) {
      groups.push_back(c);  // counted below, once the pass is over
      return;
    }
    ++t;
    const int index = RosterIndex(data);
    const bool on = index >= 0 && roster_.GetShow(index) != 0;
    // The cache takes over what is counted here, so later corrections by AdjustCounts start from
    // the same numbers as the label.
    lines_[DWORD(data)] = Line{c, on ? 1 : 0};
    o += on ? 1 : 0;
  });
  for (HTREEITEM c : groups) {
    int ct = 0, co = 0;
    // The subgroup writes its own label and answers its sums, which already include the levels
    // below it.
    UpdateCounts(c, &ct, &co);
    t += ct;
    o += co;
  }
  if (item) tree_.SetItemText(item, GroupName(item) + Format(" (%d/%d)", o, t));
  if (total) *total = t;
  if (online) *online = o;
}

int ContactTree::CompareItems(DWORD_PTR a, DWORD_PTR b) const {
  // Two groups are equal: the sort is stable, so they keep their order (the
  // order they were created in, which is the group order).
  const bool ga = IsLooseGroupData(DWORD(a)), gb = IsLooseGroupData(DWORD(b));
  // Groups go before contacts, as PlaceInGroup and the sibling map expect.
  if (ga || gb) return ga && gb ? 0 : ga ? -1 : 1;
  // While SortAll runs, the keys it has gathered are used; otherwise the roster is asked at each
  // call. Both ways must give the same order, with an unknown id as an offline contact without a
  // name.
  if (sortKeys_) {
    static const SortKey kNone{false, std::string()};
    const auto ka = sortKeys_->find(DWORD(a)), kb = sortKeys_->find(DWORD(b));
    const SortKey& x = ka == sortKeys_->end() ? kNone : ka->second;
    const SortKey& y = kb == sortKeys_->end() ? kNone : kb->second;
    if (x.online != y.online) return x.online ? -1 : 1;
    const int c = x.name.compare(y.name);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  const int ia = RosterIndex(a), ib = RosterIndex(b);
  const std::string na = ia >= 0 ? RosterName(ia) : std::string();
  const std::string nb = ib >= 0 ? RosterName(ib) : std::string();
  const bool oa = ia >= 0 && roster_.GetShow(ia) != 0;
  const bool ob = ib >= 0 && roster_.GetShow(ib) != 0;
  if (oa != ob) return oa ? -1 : 1;
  const int c = na.compare(nb);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

void ContactTree::SortAll(HTREEITEM parent) {
  std::unordered_map<DWORD, SortKey> keys;
  // Keys already set by an outer call are used as they are and left for that call to take down.
  const bool ownKeys = !sortKeys_;
  if (ownKeys) {
    // Each name and presence read once, not at every comparison.
    keys.reserve(size_t(roster_.GetSize()));
    for (int i = 0; i < roster_.GetSize(); ++i)
      keys.emplace(roster_.GetID(i), SortKey{roster_.GetShow(i) != 0, RosterName(i)});
    sortKeys_ = &keys;
  }
  SortLevel(parent);
  // sortKeys_ points to a local map, so it must be cleared before the function returns.
  if (ownKeys) sortKeys_ = nullptr;
}

void ContactTree::SortLevel(HTREEITEM parent) {
  // The subgroups are done before this level is sorted, so the walk over the siblings is over when
  // their order changes.
  for (HTREEITEM c = tree_.GetChildItem(parent ? parent : TVI_ROOT); c; c = tree_.GetNextSiblingItem(c))
    if (tree_.ItemHasChildren(c)) SortLevel(c);
  TVSORTCB sort;
  sort.hParent = parent ? parent : TVI_ROOT;
  // The callback captures nothing and gets the tree object through lParam. It sees item data, not
  // lines, which is why CompareItems works on data.
  sort.lpfnCompare = [](LPARAM a, LPARAM b, LPARAM self) {
    return reinterpret_cast<const ContactTree*>(self)->CompareItems(DWORD_PTR(a), DWORD_PTR(b));
  };
  sort.lParam = reinterpret_cast<LPARAM>(this);
  tree_.SortChildrenCB(&sort);
}

// ----- renaming

bool ContactTree::OnEndRename(HTREEITEM item, const char* text) {
  // The answer true accepts the edit; false, given after a warning, refuses the new name.
  if (!item || !tree_.IsItem(item)) return true;
  const bool group = IsStrictGroup(item);
  // Null means that the name is given up. A group stays as it is; a contact loses its nickname, so
  // RosterName gives the user part of the JID until another one is set.
  if (!text) {
    if (group) return true;
    const int index = RosterIndex(tree_.GetItemData(item));
    if (index >= 0) {
      roster_.SetFixName(index, 0);
      roster_.SetNick(index, "");
      // The vCard's nickname becomes the name again when it answers.
      if (const CJabberID* jid = roster_.GetJabberID(index)) {
        if (hooks_.nickRefresh) hooks_.nickRefresh(jid->Full());
        roster_.GetVcard(jid->Full().c_str());
      }
    }
    return true;
  }
  const std::string name = text;
  if (group) {
    // Tested before the rest, because the search for a name in use would find this very group.
    if (name == GroupName(item)) return true;
    // A slash parts the levels of a group path: "A/B" would be read back as a group B below A.
    if (name.find('/') != std::string::npos) {
      Warn("联系人分组名称中不能包含非法字符'/'");
      return false;
    }
    if (IsOtherIMName(name.c_str())) {
      Warn(Format("联系人分组名称 %s 被系统保留，请重新选择一个分组名称", name));
      return false;
    }
    if (FindChildGroup(nullptr, name)) {
      Warn(Format("联系人分组名称 %s 已被使用，请重新选择一个分组名称", name));
      return false;
    }
    if (tree_.ItemHasChildren(item)) {
      // A nested group keeps its place: its contacts go to the full path.
      const std::string parentPath = GroupPath(tree_.GetParentItem(item));
      // Renaming B in A/B to C sends its contacts to "A/C". The group text in the roster is what
      // lasts: the old line is deleted, and GetGroupPath makes the new group when its contacts are
      // placed again.
      const std::string target = parentPath.empty() ? name : parentPath + "/" + name;
      for (HTREEITEM c = tree_.GetChildItem(item); c; c = tree_.GetNextSiblingItem(c)) {
        const int index = RosterIndex(tree_.GetItemData(c));
        if (index >= 0) roster_.SetGroup(index, target.c_str());
      }
      tree_.DeleteItem(item);
    } else {
      // The old name has to be read before the text changes, and the sibling map told afterwards,
      // since NoteGroupLine looks at the finished line. The group has no lines here, hence the
      // zero count.
      const std::string oldName = GroupName(item);
      tree_.SetItemText(item, name + " (0/0)");
      NoteGroupLine(tree_.GetParentItem(item), item, name, &oldName);
    }
    return true;
  }
  // An unchanged text leaves the contact's fix flag as it was.
  if (name == tree_.GetItemText(item)) return true;
  const int index = RosterIndex(tree_.GetItemData(item));
  if (index >= 0) {
    roster_.SetFixName(index, 1);
    roster_.SetNick(index, name.c_str());
  }
  return true;
}

}  // namespace contacts
