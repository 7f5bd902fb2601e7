/*
 * Keeps two position lists in step with the transcript's text: item ranges by record and link
 * ranges by command. Before an append TrimRanges drops items from the front, and after an item
 * changes length ShiftRanges moves what follows. The lookups scan from the front, so the first
 * match wins.
 */
#include "app/chat/TranscriptRanges.h"

#include <algorithm>

int TrimRanges(std::vector<TranscriptItem>& items, std::vector<TranscriptLink>& links, int limit,
               TranscriptLink* partial) {
  if (partial) *partial = {0, 0, 0, 0};
  const int n = int(items.size());
  if (limit <= 0 || n < limit) return 0;
  // With 60 items and a limit of 60, last is 0: one item goes, 59 stay, and the append makes 60
  // again.
  const int last = n - limit;  // the last item that goes
  const int deleted = items[size_t(last)].end;
  items.erase(items.begin(), items.begin() + last + 1);
  for (TranscriptItem& it : items) {
    it.start = std::max(0, it.start - deleted);
    it.end = std::max(0, it.end - deleted);
  }
  std::vector<TranscriptLink> kept;
  kept.reserve(links.size());
  for (const TranscriptLink& l : links) {
    if (l.start >= deleted) {
      kept.push_back({l.start - deleted, l.end - deleted, l.id, l.command});
    } else if (l.end > deleted && partial) {
      *partial = {0, l.end - deleted, l.id, l.command};
    }
  }
  links.swap(kept);
  return deleted;
}

void ShiftRanges(std::vector<TranscriptItem>& items, std::vector<TranscriptLink>& links, int index,
                 int delta) {
  if (index < 0 || index >= int(items.size())) return;
  // Read before any change, since links are compared with the old end; links that begin inside the
  // item keep their place.
  const int oldEnd = items[size_t(index)].end;
  for (size_t i = size_t(index) + 1; i < items.size(); ++i) {
    items[i].start += delta;
    items[i].end += delta;
  }
  for (TranscriptLink& l : links) {
    if (l.start >= oldEnd) {
      l.start += delta;
      l.end += delta;
    }
  }
  items[size_t(index)].end = oldEnd + delta;
}

int FindItemIndex(const std::vector<TranscriptItem>& items, int id) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].id == id) return int(i);
  return -1;
}

// Both ends count, so a position shared by two neighbours goes to the earlier item.
int ItemAtPosition(const std::vector<TranscriptItem>& items, int position) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].start <= position && position <= items[i].end) return int(i);
  return -1;
}

const TranscriptLink* FindLinkByRange(const std::vector<TranscriptLink>& links, int start, int end) {
  for (const TranscriptLink& l : links)
    if (l.start == start && l.end == end) return &l;
  return nullptr;
}

void RemoveLinksOf(std::vector<TranscriptLink>& links, int id) {
  links.erase(std::remove_if(links.begin(), links.end(), [id](const TranscriptLink& l) { return l.id == id; }),
              links.end());
}
