// ContactTree: what the contact panel's trees hold and how they are kept,
// apart from the window: the kinds of line, group paths and their order, the
// loads from the roster store, single-contact updates, the online and total
// counts written into the group labels, renaming rules and the sort order.
//
// It works on a TreeModel (the tree window's own model, or a plain model in
// tests) and reads everything else from the roster store on every call: a
// line carries only its text, its image pair and one item data word. What
// it sends (nicknames, groups, vCard requests) goes through the roster,
// whose pushes come back as UpdateContact or LoadRoster.
//
// UI thread only (the roster store is the host thread's).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/uikit/TreeModel.h"

class XMPPCommunity;
class XMPPRoster;

namespace contacts {

// Item data of the lines that are not contacts or services (below the
// roster ids, which start at g_id_user).
constexpr DWORD kGroupData = 4;          // an ordinary group
constexpr DWORD kReservedGroupData = 5;  // a group named by IsOtherIMName
constexpr DWORD kReservedSubgroupData = 6;  // a group below a reserved one
constexpr DWORD kStrangerData = 8;
constexpr DWORD kBlacklistedData = 10;

// The default group of contacts without one; it sorts last.
inline constexpr const char* kOtherGroup = "其他";

// A group line's kind word (4, 5 or 6).
inline bool IsLooseGroupData(DWORD data) {
  return data == kGroupData || data == kReservedGroupData || data == kReservedSubgroupData;
}

// The order of group names: "其他" after everything, else the GBK byte order.
int CompareGroupNames(const std::string& a, const std::string& b);
// "mur-offline", "mur-online" (1, 2), "mur-away" (3), "mur-busy" (4, 5);
// "mur-" for any other state.
std::string StatusImageName(int show);
// What a roster contact's line shows as its picture: the face of that
// index in the 16-pixel list (out of range: face 0; offline: the last, the
// offline face), the overlay over it (0 away for states 3 and 4, 1 busy
// for 5, -1 none), and whether the contact's photo is tried first (a photo
// key above 0 while online).
struct LinePicture {
  int face = 0;
  int overlay = -1;
  bool photo = false;
};
LinePicture ChooseLinePicture(int show, int face, int faceCount, int picKey);
// The client icon of a JID resource ("pc-audio", "phone-audio", "phone"),
// empty for none.
std::string ClientIconName(const std::string& resource);
// The distance icon of a ground distance in metres ("Shoes" below 2 km,
// "Bicycles" below 20, "Automotive" below 500, "Aircraft" below 5000,
// "Earth").
std::string DistanceIconName(double metres);
// The distance tooltip: "距离约小于1公里" below 1000 m, else "距离约%ld公里".
std::string DistanceTip(double metres);
// The title of a pane of the contact panel: "  我的联系人(%d/%d)" (online,
// total) for pane 0, "  陌生人(%d)", "  黑名单(%d)", "  服务(%d)" for 1 to
// 3; empty for any other pane.
std::string PaneTitle(int pane, int online, int total);
// What activating a service line does: the blog writer for the
// directory's "blog" entry, the content pages for its "cms" entry (only
// while the location service is online, else nothing), a conversation for
// any other service.
enum class ServiceRoute { kBlog, kContentPage, kNothing, kConversation };
ServiceRoute RouteService(DWORD id, DWORD blogId, DWORD cmsId, bool locationServiceOnline);

// Cuts GBK text to at most maxBytes bytes without splitting a double-byte
// character.
std::string CutAtCharacter(const std::string& text, size_t maxBytes);

class ContactTree {
 public:
  // What the tree needs of its window and of the program around it.
  struct Hooks {
    // The icon map's index of a name, -1 when it has none.
    std::function<int(const char* name)> icon;
    // A warning box captioned "Zavi".
    std::function<void(const std::string& text)> warn;
    // Set before a cleared name asks for the contact's vCard (jid, the
    // address asked): the main window then takes that vCard's nickname as
    // the name.
    std::function<void(const std::string& jid)> nickRefresh;
  };

  ContactTree(TreeModel& tree, XMPPRoster& roster, Hooks hooks);

  void SetOnlineOnly(bool on) { onlineOnly_ = on; }
  bool IsOnlineOnly() const { return onlineOnly_; }

  // ----- the kinds of line -----
  // A group line's name is its text cut at its last blank; any other line's
  // is its parent's (empty at the top level).
  std::string GroupName(HTREEITEM item) const;
  // The names from the top level down to the line's group, joined by "/":
  // what the server keeps as the group of a contact in that group.
  std::string GroupPath(HTREEITEM item) const;
  bool IsLooseGroup(HTREEITEM item) const;
  // Kind 4, or kind 5 named exactly "其他".
  bool IsStrictGroup(HTREEITEM item) const;
  // Top level: a roster id. Inside a group: strict, the group is strict;
  // loose, a roster id.
  bool IsContactItem(HTREEITEM item, bool strict) const;
  // "text@mur" for strangers and blacklisted lines and lines the roster
  // lacks; else the roster entry's full or bare JID.
  std::string GetItemJid(HTREEITEM item, bool full) const;
  // Depth-first below parent (null: the top level): the first line without
  // children whose data is data.
  HTREEITEM FindItemByData(HTREEITEM parent, DWORD data) const;

  // ----- groups -----
  // Finds or creates the group line of a path ("A/B" nests B in A; an empty
  // path is "其他"); parent null is the top level.
  HTREEITEM GetGroupPath(HTREEITEM parent, const std::string& path);
  // Top-level strict groups' names in tree order, without exclude.
  void CollectGroupNames(std::vector<std::string>* out, const char* exclude) const;
  // "新组", then "新组1", "新组2"... that no top-level group has.
  std::string MakeNewGroupName() const;
  // A new empty group line named name at the top level, after the leading
  // run of groups (first when there is none), collapsed, of kind 4: what
  // the user's "新建组" adds before its name is edited.
  HTREEITEM AddNewGroup(const std::string& name);

  // ----- loads and updates -----
  void LoadRoster();
  void UpdateContact(DWORD id);
  // The contacts of one push (or of a run of pushes) at once: each line
  // leaves its place and goes to its place among its group's lines, as
  // UpdateContact puts it, and the other lines and groups stay. The tree is
  // walked at most once to find lines it had not seen, and the lines coming
  // into one group are placed in one pass over its lines, so the cost
  // follows the push and the groups it touches, not the whole roster.
  void UpdateContacts(std::vector<DWORD> ids);
  void LoadBlacklist();
  // The services of the directory at the top level, in directory order
  // ("robot" with the robot icon, "hidden" left out, others the community
  // icon).
  void LoadServices(XMPPCommunity& community);
  void AddStranger(const std::string& user);
  void RemoveStranger(const std::string& user);
  // Deletes the top-level group of an other network's gateway domain.
  void RemoveNetworkGroup(const char* domain);
  // Every contact offline, every label "name (0/n)"; the lines stay.
  // Answers the number of contact lines.
  int Reset();

  // ----- counts and order -----
  void GetCounts(int* total, int* online);
  // The totals as the group labels last counted them (contacts outside
  // groups counted now): what the pane title needs after an update.
  void GetLabelTotals(int* total, int* online);
  // Counts below item (rewriting the group labels on the way).
  void UpdateCounts(HTREEITEM item, int* total, int* online);
  // Groups first (equal among themselves), then online contacts by name,
  // then offline ones; GBK byte order.
  int CompareItems(DWORD_PTR a, DWORD_PTR b) const;
  void SortAll(HTREEITEM parent = nullptr);

  // ----- renaming -----
  // The end of an in-place edit of a line (text null when left empty):
  // true accepts it, false refuses (after a warning) and keeps editing.
  bool OnEndRename(HTREEITEM item, const char* text);

  // Roster index of a line's data (any subscription), -1 when none.
  int RosterIndex(DWORD_PTR data) const;
  // The roster name of an index: the nickname, or the JID's user part.
  std::string RosterName(int index) const;
  int Icon(const char* name) const { return hooks_.icon ? hooks_.icon(name) : -1; }

 private:
  void SortLevel(HTREEITEM parent);
  // Recounts the groups from the line's group up to the top level.
  void RecountUpwards(HTREEITEM item);

  HTREEITEM FindChildGroup(HTREEITEM parent, const std::string& name) const;
  HTREEITEM CreateGroup(HTREEITEM parent, const std::string& name);

  // The group lines of each parent by name, so that a group is found and
  // placed without walking its siblings. A parent's entry is exact while
  // it holds every group line of that parent, each name once, and the
  // lines stand first among the parent's children in name order (the
  // order CreateGroup keeps); then a name missing from it names no group,
  // and a new group goes after the greatest name below its own. Lines
  // deleted since are noticed when met (handles are never reused). A
  // parent whose groups are otherwise (an empty group renamed in place out
  // of order) is served by walking its children, as the tree stands.
  struct GroupOrder {
    bool operator()(const std::string& a, const std::string& b) const { return CompareGroupNames(a, b) < 0; }
  };
  struct SiblingGroups {
    std::map<std::string, HTREEITEM, GroupOrder> byName;
    bool exact = true;
  };
  // The entry of parent (null: the top level), read from the tree the
  // first time.
  SiblingGroups& Siblings(HTREEITEM parent) const;
  // Whether item is still parent's group line named name.
  bool IsGroupLineOf(HTREEITEM item, HTREEITEM parent, const std::string& name) const;
  // A group line now stands under parent named name (made, or renamed in
  // place): the entry keeps it, or stops being exact when the line is out
  // of order or its name is taken.
  void NoteGroupLine(HTREEITEM parent, HTREEITEM item, const std::string& name,
                     const std::string* oldName = nullptr);
  // Every line was deleted.
  void ForgetAllGroups() { groups_.clear(); }
  // The walk over the children, for a parent whose entry is not exact.
  HTREEITEM FindChildGroupByWalk(HTREEITEM parent, const std::string& name) const;
  HTREEITEM GroupPlaceByWalk(HTREEITEM parent, const std::string& name) const;
  void InsertContact(HTREEITEM group, int index);
  HTREEITEM InsertLine(HTREEITEM group, DWORD id, const std::string& name, int show, HTREEITEM after = TVI_LAST);
  // Where a contact's line goes among its group's (sorted) lines.
  // index: the new line's roster index (equal names keep the roster's
  // order, as a whole load leaves them).
  HTREEITEM PlaceInGroup(HTREEITEM group, bool online, const std::string& name, int index) const;
  // Whether the line of roster index i (online o) sorts after a line of
  // (online, name, index).
  bool SortsAfter(int i, bool o, std::string_view lineName, bool online, const std::string& name, int index) const;
  // The line last seen with that data while it still is that line; null
  // when not known (the tree may still hold one: FindItemByData walks).
  HTREEITEM KnownLine(DWORD data) const;
  // A roster name without copying it where the roster holds it.
  std::string_view NameView(int index, std::string* scratch) const;
  bool ReadLabelCounts(HTREEITEM group, int* online, int* total) const;
  static bool ReadLabelCounts(const std::string& label, int* online, int* total);
  // Corrects the labels of a group and the groups above it by the counts of
  // lines that joined (positive) or left (negative).
  void AdjustCounts(HTREEITEM group, int online, int total);
  int SetAllOffline(HTREEITEM item);
  void Warn(const std::string& text) const;

  TreeModel& tree_;
  XMPPRoster& roster_;
  Hooks hooks_;
  bool onlineOnly_ = false;
  // Each contact's line as last seen, and whether it counts as online in
  // its group's label (-1 not known).
  struct Line {
    HTREEITEM item = nullptr;
    int counted = -1;
  };
  mutable std::unordered_map<DWORD, Line> lines_;
  // By parent line (null: the top level).
  mutable std::unordered_map<HTREEITEM, SiblingGroups> groups_;
  // While a whole sort runs: each roster id's online flag and name.
  struct SortKey {
    bool online;
    std::string name;
  };
  const std::unordered_map<DWORD, SortKey>* sortKeys_ = nullptr;
};

}  // namespace contacts
