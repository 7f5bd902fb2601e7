/*
 * Writes the around-me query as XML and reads the answers back into lists of records. Pages tie
 * the two directions together: an answer sets the page of its kind, SetPage moves it, and the next
 * query carries it as begin and end. Channels are paged the same way but are set by the caller,
 * not by an answer. Public methods take m_mu themselves, while the Locked ones and the file's
 * helpers expect the caller to hold it wherever they touch members, because std::mutex cannot be
 * locked twice by one thread.
 */
#include "nevaro/AroundSearch.h"

#include <cstring>

#include "core/Text.h"
#include "nevaro/NevaroXml.h"

namespace nevaro {

using Lock = std::lock_guard<std::mutex>;

namespace {

// A number attribute: its value when present and not empty, else the default.
int IntAttr(iks* e, const char* name, int fallback) {
  // An empty attribute counts as missing, so icon="" gives the fallback and is not converted.
  const char* v = iks_find_attrib(e, name);
  return (v && *v) ? Atoi(v) : fallback;
}

// A text attribute with one level of entities decoded (the service escapes
// these fields once more).
std::string Decoded(iks* e, const char* name) {
  std::string v = Attr(e, name);
  DecodeReceivedText(v, 0);
  return v;
}

// A record without a location child keeps the defaults of AroundItem: position 0,0 and empty
// texts.
void ReadLocation(iks* record, AroundItem& item) {
  iks* loc = Child(record, "location");
  if (!loc) return;
  item.x = IntAttr(loc, "x", 0);
  item.y = IntAttr(loc, "y", 0);
  item.time = Attr(loc, "time");
  item.desc = Attr(loc, "desc");
}

int BuddyType(const std::string& t) {
  if (t == "self") return 0;
  if (t == "buddy") return 1;
  if (t == "mate") return 2;
  return 3;
}

// The value 1 is not produced; a presence word outside these four gives 0.
int BuddyPresence(const std::string& p) {
  if (p == "chat") return 2;
  if (p == "away") return 3;
  if (p == "xa") return 4;
  if (p == "dnd") return 5;
  return 0;
}

// Decides both whether a page is overwritten and whether records are stored, so the two stay in
// step.
bool Keeps(eSearchType search) { return search == 0 || search == 1; }

// Visits direct child tags only, in document order; text nodes and tags of other names are
// skipped.
template <typename F>
void ForEachChild(iks* element, const char* name, F f) {
  for (iks* c = iks_first_tag(element); c; c = iks_next_tag(c))
    if (std::strcmp(iks_name(c), name) == 0) f(c);
}

// Leaves both attributes off when either bound is 0. The new element is returned so that the buddy
// query can add its conditions below it.
iks* InsertPaged(iks* parent, const char* name, const AroundPage& page) {
  iks* e = iks_insert(parent, name);
  if (page.begin != 0 && page.end != 0) {
    iks_insert_attrib(e, "begin", std::to_string(page.begin).c_str());
    iks_insert_attrib(e, "end", std::to_string(page.end).c_str());
  }
  return e;
}

// Returns true when the answer is to be kept, which tells the caller to drop the old records
// before adding new ones. Missing bounds become 1 and 20, and a missing total becomes the length
// of the range: with only end="10" the page is 1-10 of 10. A literal -1 is treated like a missing
// attribute.
bool ReadPaging(iks* element, eSearchType search, AroundPage& page) {
  if (!Keeps(search)) return false;
  int begin = IntAttr(element, "begin", -1);
  int end = IntAttr(element, "end", -1);
  int total = IntAttr(element, "total", -1);
  page.begin = begin == -1 ? 1 : begin;
  page.end = end == -1 ? 20 : end;
  page.total = total == -1 ? page.end - page.begin + 1 : total;
  return true;
}

}  // namespace

void AroundSearch::Init() {
  Lock lock(m_mu);
  m_buddies.clear();
  m_homes.clear();
  m_ugcs.clear();
  m_events.clear();
  m_channels.clear();
  // The Locked form is needed here, as InitPages would lock m_mu a second time. The buddy
  // conditions are left as they were.
  InitPagesLocked();
}

void AroundSearch::InitPages() {
  Lock lock(m_mu);
  InitPagesLocked();
}

void AroundSearch::InitPagesLocked() {
  for (AroundPage& p : m_pages) p = AroundPage{1, 20, 20};
}

void AroundSearch::ClearChannels() {
  Lock lock(m_mu);
  m_channels.clear();
}

void AroundSearch::SetBuddyCondition(int sex, int ageFrom, int ageTo) {
  Lock lock(m_mu);
  m_sex = sex;
  m_ageFrom = ageFrom;
  m_ageTo = ageTo;
}

void AroundSearch::Stop(int stop) {
  Lock lock(m_mu);
  m_stop = stop;
}

// The position in this list is the channel's number, used by InsertChannels as an index and by
// SetPage as the offset from SOCIAL_CHANNEL0.
void AroundSearch::SetChannels(const std::vector<AroundChannel>& channels) {
  Lock lock(m_mu);
  m_channels = channels;
}

AroundPage AroundSearch::Page(tag_SocialType kind) const {
  Lock lock(m_mu);
  // Channel kinds have no entry in m_pages, so they and other outside values get the default page,
  // 1-20 of 20.
  if (kind < 0 || kind > 3) return AroundPage{};
  return m_pages[kind];
}

// This and the next three readers return copies made under the lock, so a caller can walk its list
// while another thread parses a new answer.
std::vector<AroundBuddy> AroundSearch::Buddies() const {
  Lock lock(m_mu);
  return m_buddies;
}
std::vector<AroundHome> AroundSearch::Homes() const {
  Lock lock(m_mu);
  return m_homes;
}
std::vector<AroundUgc> AroundSearch::Ugcs() const {
  Lock lock(m_mu);
  return m_ugcs;
}
std::vector<AroundEvent> AroundSearch::Events() const {
  Lock lock(m_mu);
  return m_events;
}

std::string AroundSearch::Build(int x, int y, int w, int h, tag_SocialType kind,
                                eSearchType search) {
  // The smart pointer frees this element together with everything inserted below it once the text
  // has been made.
  IksPtr around(iks_new("around"));
  iks_insert_attrib(around.get(), "x", std::to_string(x).c_str());
  iks_insert_attrib(around.get(), "y", std::to_string(y).c_str());
  iks_insert_attrib(around.get(), "w", std::to_string(w).c_str());
  iks_insert_attrib(around.get(), "h", std::to_string(h).c_str());
  iks_insert_attrib(around.get(), "search", std::to_string(search).c_str());
  Lock lock(m_mu);
  iks* parent = around.get();
  switch (kind) {
    case SOCIAL_BUDDY: InsertBuddyLocked(parent); break;
    case SOCIAL_UGC: InsertPaged(parent, "ugc", m_pages[SOCIAL_UGC]); break;
    case SOCIAL_EVENT: InsertPaged(parent, "event", m_pages[SOCIAL_EVENT]); break;
    case SOCIAL_HOME: InsertPaged(parent, "home", m_pages[SOCIAL_HOME]); break;
    // SOCIAL_NONE and the channel kinds also land here and ask for all four kinds.
    default:
      InsertBuddyLocked(parent);
      InsertPaged(parent, "home", m_pages[SOCIAL_HOME]);
      InsertPaged(parent, "ugc", m_pages[SOCIAL_UGC]);
      InsertPaged(parent, "event", m_pages[SOCIAL_EVENT]);
      break;
  }
  return Serialise(parent);
}

void AroundSearch::InsertBuddy(iks* parent) {
  Lock lock(m_mu);
  InsertBuddyLocked(parent);
}

void AroundSearch::InsertBuddyLocked(iks* parent) {
  iks* buddy = InsertPaged(parent, "buddy", m_pages[SOCIAL_BUDDY]);
  // Only -1 leaves the element out; 0, the initial value, is written like any other.
  if (m_sex != -1) {
    std::string sex = std::to_string(m_sex);
    iks_insert_cdata(iks_insert(buddy, "sex"), sex.c_str(), sex.size());
  }
  // Both ends must be non-zero: 18 and 25 give "18-25", while 18 and 0 give no age element.
  if (m_ageFrom != 0 && m_ageTo != 0) {
    std::string age = std::to_string(m_ageFrom) + "-" + std::to_string(m_ageTo);
    iks_insert_cdata(iks_insert(buddy, "age"), age.c_str(), age.size());
  }
}

void AroundSearch::InsertHome(iks* parent) {
  Lock lock(m_mu);
  InsertPaged(parent, "home", m_pages[SOCIAL_HOME]);
}

void AroundSearch::InsertUgc(iks* parent) {
  Lock lock(m_mu);
  InsertPaged(parent, "ugc", m_pages[SOCIAL_UGC]);
}

void AroundSearch::InsertEvent(iks* parent) {
  Lock lock(m_mu);
  InsertPaged(parent, "event", m_pages[SOCIAL_EVENT]);
}

void AroundSearch::InsertChannels(iks* parent, const std::vector<int>& channels,
                                  const char* query) {
  Lock lock(m_mu);
  auto insertChannel = [&](const AroundChannel& ch) {
    iks* e = iks_insert(parent, "channel");
    iks_insert_attrib(e, "begin", std::to_string(ch.begin).c_str());
    iks_insert_attrib(e, "end", std::to_string(ch.end).c_str());
    iks_insert_cdata(iks_insert(e, "category"), ch.category.c_str(), ch.category.size());
  };
  if (channels.empty()) return;
  // A leading -1 stands for the whole channel list; later entries are not looked at and the query
  // text is not written.
  if (channels.front() == -1) {
    for (const AroundChannel& ch : m_channels) insertChannel(ch);
    return;
  }
  for (int index : channels) {
    // Indexes outside the channel list name nothing.
    if (index < 0 || size_t(index) >= m_channels.size()) continue;
    // Written before each channel that is inserted: indexes 0 and 2 give query, channel, query,
    // channel.
    if (query) iks_insert_cdata(iks_insert(parent, "query"), query, std::strlen(query));
    insertChannel(m_channels[size_t(index)]);
  }
}

void AroundSearch::SetPage(int step, tag_SocialType kind) {
  Lock lock(m_mu);
  // The pointers let the fixed kinds and the channels share the paging steps below. They point
  // into m_pages or m_channels and hold only while m_mu is held.
  int* begin;
  int* end;
  int* total;
  if (kind >= SOCIAL_BUDDY && kind <= SOCIAL_HOME) {
    begin = &m_pages[kind].begin;
    end = &m_pages[kind].end;
    total = &m_pages[kind].total;
  } else if (kind >= SOCIAL_CHANNEL0 && kind - SOCIAL_CHANNEL0 <= 9 &&
             size_t(kind - SOCIAL_CHANNEL0) < m_channels.size()) {
    AroundChannel& ch = m_channels[size_t(kind - SOCIAL_CHANNEL0)];
    begin = &ch.begin;
    end = &ch.end;
    total = &ch.total;
  } else {
    // An unknown kind, or a channel number beyond the list, offers neither a previous nor a next
    // page.
    m_prevPage = 0;
    m_nextPage = 0;
    return;
  }
  // A non-zero step leaves both flags at 1, even when the page does not move. Only a call with
  // step 0 compares the page with its limits and clears them.
  m_prevPage = 1;
  m_nextPage = 1;
  // With 45 records and step 20 the page goes from 1-20 to 21-40 and then 41-60; there 60 >= 45
  // stops further moves. The end is not cut to the total.
  if (step > 0) {
    // Forward while the page does not reach the last record.
    if (*end >= *total) return;
    *begin += step;
    *end += step;
  } else if (step < 0) {
    // From 21-40 a step of -20 gives 1-20; the same step again would begin at -19 and is ignored.
    if (*begin + step < 1) return;
    *begin += step;
    *end += step;
  } else {
    if (*begin <= 1) m_prevPage = 0;
    if (*end >= *total) m_nextPage = 0;
  }
}

void AroundSearch::MenuStat(int& previous, int& next) const {
  Lock lock(m_mu);
  previous = m_prevPage;
  next = m_nextPage;
}

void AroundSearch::ParseBuddies(iks* element, eSearchType search) {
  if (!element) return;
  Lock lock(m_mu);
  // The lock spans the whole read, so no reader sees a half-filled list. An answer that is kept
  // but has no records empties the old list.
  if (ReadPaging(element, search, m_pages[SOCIAL_BUDDY])) m_buddies.clear();
  ForEachChild(element, "buddy", [&](iks* c) {
    AroundBuddy b;
    b.type = BuddyType(Attr(c, "type"));
    b.match = IntAttr(c, "match", 0);
    b.jid = Attr(c, "jid");
    b.name = Decoded(c, "name");
    b.presence = BuddyPresence(Attr(c, "presence"));
    b.priv = IntAttr(c, "private", 1);
    b.icon = IntAttr(c, "icon", -1);
    b.pic = IntAttr(c, "pic", -1);
    b.sign = Decoded(c, "sign");
    b.hint = Attr(c, "hint");
    ReadLocation(c, b.location);
    // For other search types the record is read and then discarded, leaving the stored list
    // untouched.
    if (Keeps(search)) m_buddies.push_back(std::move(b));
  });
}

void AroundSearch::ParseHomes(iks* element, eSearchType search) {
  if (!element) return;
  Lock lock(m_mu);
  // Same pattern as the buddies, with the page and list of the homes; the remaining two readers
  // follow it as well.
  if (ReadPaging(element, search, m_pages[SOCIAL_HOME])) m_homes.clear();
  ForEachChild(element, "home", [&](iks* c) {
    AroundHome h;
    h.owner = Decoded(c, "owner");
    h.time = Attr(c, "time");
    h.title = Decoded(c, "title");
    h.desc = Attr(c, "desc");
    h.hit = IntAttr(c, "hit", 0);
    ReadLocation(c, h.location);
    if (Keeps(search)) m_homes.push_back(std::move(h));
  });
}

void AroundSearch::ParseUgcs(iks* element, eSearchType search) {
  if (!element) return;
  Lock lock(m_mu);
  if (ReadPaging(element, search, m_pages[SOCIAL_UGC])) m_ugcs.clear();
  ForEachChild(element, "ugc", [&](iks* c) {
    AroundUgc u;
    u.id = IntAttr(c, "id", 0);
    u.owner = Decoded(c, "owner");
    u.time = Attr(c, "time");
    u.title = Decoded(c, "title");
    ReadLocation(c, u.location);
    if (Keeps(search)) m_ugcs.push_back(std::move(u));
  });
}

void AroundSearch::ParseEvents(iks* element, eSearchType search) {
  if (!element) return;
  Lock lock(m_mu);
  if (ReadPaging(element, search, m_pages[SOCIAL_EVENT])) m_events.clear();
  ForEachChild(element, "event", [&](iks* c) {
    AroundEvent e;
    e.id = IntAttr(c, "id", 0);
    e.owner = Decoded(c, "owner");
    e.time = Attr(c, "time");
    e.title = Decoded(c, "title");
    e.schedule = Decoded(c, "schedule");
    ReadLocation(c, e.location);
    if (Keeps(search)) m_events.push_back(std::move(e));
  });
}

}  // namespace nevaro
