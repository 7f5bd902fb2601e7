// The around-me search of the location client: the query's body, the
// paging of each kind and of the channels, the search's conditions and the
// records of the last answers.
//
// Threads: any (the caller's thread builds queries and pages, the request
// threads may read answers).
// Lock: m_mu guards the pages, the conditions, the records, the channels and
// the paging flags. It is never held while the query is sent (the client
// sends the body Build returns), and nothing else is locked under it.
// Cancellation: none; nothing here waits.
#pragma once

#include <iksemel.h>

#include <mutex>
#include <string>
#include <vector>

#include "nevaro/NevaroAround.h"

namespace nevaro {

class AroundSearch {
 public:
  // Records, channels and pages back to their start.
  void Init();
  // Every kind's page back to 1-20 of 20.
  void InitPages();
  void ClearChannels();
  void SetBuddyCondition(int sex, int ageFrom, int ageTo);
  void Stop(int stop);
  void SetChannels(const std::vector<AroundChannel>& channels);

  // The body of a query of one kind (any other kind: all four).
  std::string Build(int x, int y, int w, int h, tag_SocialType kind, eSearchType search);
  void InsertBuddy(iks* parent);
  void InsertHome(iks* parent);
  void InsertUgc(iks* parent);
  void InsertEvent(iks* parent);
  void InsertChannels(iks* parent, const std::vector<int>& channels, const char* query);

  // Moves a page by step (0: only the flags); the flags say whether a
  // previous and a next page exist.
  void SetPage(int step, tag_SocialType kind);
  void MenuStat(int& previous, int& next) const;
  AroundPage Page(tag_SocialType kind) const;

  // Readers of an answer's lists; search types other than 0 and 1 keep
  // neither records nor paging.
  void ParseBuddies(iks* element, eSearchType search);
  void ParseHomes(iks* element, eSearchType search);
  void ParseUgcs(iks* element, eSearchType search);
  void ParseEvents(iks* element, eSearchType search);
  std::vector<AroundBuddy> Buddies() const;
  std::vector<AroundHome> Homes() const;
  std::vector<AroundUgc> Ugcs() const;
  std::vector<AroundEvent> Events() const;

 private:
  // Under m_mu.
  void InitPagesLocked();
  void InsertBuddyLocked(iks* parent);

  mutable std::mutex m_mu;
  AroundPage m_pages[4];
  int m_sex = 0;
  int m_ageFrom = 0;
  int m_ageTo = 0;
  std::vector<AroundBuddy> m_buddies;
  std::vector<AroundHome> m_homes;
  std::vector<AroundUgc> m_ugcs;
  std::vector<AroundEvent> m_events;
  std::vector<AroundChannel> m_channels;
  int m_prevPage = 0;
  int m_nextPage = 0;
  int m_stop = 0;
};

}  // namespace nevaro
