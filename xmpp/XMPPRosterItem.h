// The records of the roster store: one contact (or early presence record),
// one stranger, and the date-time record that GetLocation fills.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/JabberID.h"
#include "core/NameBound.h"
#include "platform/Types.h"

// A calendar date and time of day, field by field.
struct SYSTEMTIME {
  WORD wYear = 0;
  WORD wMonth = 0;
  WORD wDayOfWeek = 0;
  WORD wDay = 0;
  WORD wHour = 0;
  WORD wMinute = 0;
  WORD wSecond = 0;
  WORD wMilliseconds = 0;
};

// One roster entry, or the presence record of a sender that is not (yet) in
// the roster. Texts are ANSI.
struct XMPPRosterItem {
  CJabberID jid;          // resource: that of the last available presence
  DWORD id = 0;           // roster id (0 in early presence records)
  DWORD data = 0;         // the host's value
  std::string nick;       // roster name, or the presence vCard's NICKNAME
  std::string group;      // a name like nick, within the same bound
  std::string subscribe;  // "none", "to", "from", "both", "remove"
  int show = 0;           // ikshowtype
  std::string status;
  int face = 0;           // built-in avatar (vCard ICON)
  int newblog = 0;        // unread-blog mark kept for the host
  std::string mood;       // signature line (vCard SIGN)
  int fixname = 0;        // 1: presence vCards do not replace nick
  int haslocation = 0;
  std::string locationx;
  std::string locationy;
  std::string locationtime;  // "YYYYMMDDThh:mm:ss"
  std::string locationdesc;
  int pickey = 0;            // number of the uploaded photo (vCard PIC)
  int picignore = 0;         // its "ignore" attribute

  // kNickMayBeCut, kGroupMayBeCut: taken from roster.db as long as the
  // bound, so the service may hold it longer, and its whole form is not
  // known here.
  int maybecut = 0;
  enum : int { kNickMayBeCut = 1, kGroupMayBeCut = 2 };

  // The roster's name and group as the service holds them, when nick or
  // group shows only its first kNameMaxChars characters: kept only for the
  // names longer than the bound (most contacts have none), so that an edit
  // that keeps the name writes it whole.
  const std::string& WholeNick() const { return whole_.Nick() ? *whole_.Nick() : nick; }
  const std::string& WholeGroup() const { return whole_.Group() ? *whole_.Group() : group; }
  bool HasWholeGroup() const { return whole_.Group() != nullptr; }

  // The roster's name and group as the service sent them: kept within the
  // bound, each whole form beside its head when it was cut.
  void SetServiceNick(const std::string& name) {
    nick = BoundedName(name);
    whole_.Set(&WholeNames::Pair::nick, nick.size() < name.size() ? name : std::string());
    maybecut &= ~kNickMayBeCut;
  }
  void SetServiceGroup(const std::string& name) {
    group = BoundedName(name);
    whole_.Set(&WholeNames::Pair::group, group.size() < name.size() ? name : std::string());
    maybecut &= ~kGroupMayBeCut;
  }
  // A name from elsewhere (a presence's nickname, the host's) takes the
  // place of the roster's: what the roster held no longer stands behind it.
  void ReplaceNick(std::string name) {
    nick = std::move(name);
    whole_.Set(&WholeNames::Pair::nick, std::string());
    maybecut &= ~kNickMayBeCut;
  }

 private:
  // The whole forms, held apart and only while one of them is set; copied
  // with the item.
  class WholeNames {
   public:
    struct Pair {
      std::string nick;
      std::string group;
    };
    WholeNames() = default;
    WholeNames(const WholeNames& o) : p_(o.p_ ? std::make_unique<Pair>(*o.p_) : nullptr) {}
    WholeNames(WholeNames&&) noexcept = default;
    WholeNames& operator=(const WholeNames& o) {
      if (this != &o) p_ = o.p_ ? std::make_unique<Pair>(*o.p_) : nullptr;
      return *this;
    }
    WholeNames& operator=(WholeNames&&) noexcept = default;
    const std::string* Nick() const { return p_ && !p_->nick.empty() ? &p_->nick : nullptr; }
    const std::string* Group() const { return p_ && !p_->group.empty() ? &p_->group : nullptr; }
    void Set(std::string Pair::*field, std::string value) {
      if (value.empty() && !p_) return;
      if (!p_) p_ = std::make_unique<Pair>();
      (*p_).*field = std::move(value);
      if (p_->nick.empty() && p_->group.empty()) p_.reset();
    }

   private:
    std::unique_ptr<Pair> p_;
  };
  WholeNames whole_;
};

// One stranger: an address that talked to the user without being a contact.
struct StrangerItem {
  CJabberID jid;
  DWORD id = 0;
};

// A list whose elements never move: a pointer to an element stays valid
// while other elements are added or removed, as the store's accessors
// promise their callers. Index access as in a vector.
template <typename T>
class StableList {
 public:
  int size() const { return static_cast<int>(m_items.size()); }
  bool empty() const { return m_items.empty(); }
  bool valid(int index) const { return index >= 0 && index < size(); }
  T& operator[](int index) { return *m_items[static_cast<size_t>(index)]; }
  const T& operator[](int index) const { return *m_items[static_cast<size_t>(index)]; }
  T& push_back(T item) {
    m_items.push_back(std::make_unique<T>(std::move(item)));
    return *m_items.back();
  }
  void erase(int index) { m_items.erase(m_items.begin() + index); }
  void clear() { m_items.clear(); }
  void reserve(size_t n) { m_items.reserve(n); }

 private:
  std::vector<std::unique_ptr<T>> m_items;
};
