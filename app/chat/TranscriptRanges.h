// The bookkeeping of a transcript, without Qt: which character range belongs
// to which stored record (items) and which range triggers which command
// (links). Positions count one per character, one per paragraph mark and one
// per embedded object.
#pragma once

#include <vector>

// What a link of the transcript does when it is clicked.
enum TranscriptLinkCommand : int {
  kLinkPlayVoice = 0,      // "播放"
  kLinkStopVoice = 1,      // "停止"
  kLinkReply = 2,          // "回复"
  kLinkAcceptFriend = 4,   // "同意"
  kLinkRejectFriend = 5,   // "拒绝"
  kLinkTransfer = 6,       // "发送" or "接受"
  kLinkOpenFile = 7,       // "打开"
  kLinkOpenFolder = 8,     // "打开目录"
  kLinkSaveAs = 9,         // "另存为"
  kLinkCancel = 10,        // "取消"
  kLinkHistory = 11,       // "单击此处"
  kLinkWebAddress = 12,    // the address itself
  kLinkFriendDetails = 13, // "详情"
  kLinkContentPage = 14,   // the page address itself
};

struct TranscriptItem {
  int start = 0;  // where the item's text begins
  int end = 0;    // the position after its closing line break
  int id = 0;     // the record's ID
};

struct TranscriptLink {
  int start = 0;
  int end = 0;
  int id = 0;  // the record's ID; -1 for the history link
  int command = 0;
};

// The most items an automatically trimmed transcript keeps.
constexpr int kTranscriptItemLimit = 60;

// Trimming before an append: with n >= limit items, the text up to the end
// of item n - limit goes. Returns that length (0: nothing to trim). Items and
// links are kept or shifted by position: a link that began inside the deleted
// text is forgotten, and *partial gets the range that remains of such a link
// (to lose its link look), or {0, 0}.
int TrimRanges(std::vector<TranscriptItem>& items, std::vector<TranscriptLink>& links,
               int limit, TranscriptLink* partial);

// After the item at index changed its end by delta: the items after it and
// the links from its old end on move by delta; its end becomes oldEnd + delta.
void ShiftRanges(std::vector<TranscriptItem>& items, std::vector<TranscriptLink>& links,
                 int index, int delta);

// The index of the first item with the id, or -1.
int FindItemIndex(const std::vector<TranscriptItem>& items, int id);
// The first item with start <= position <= end, or -1.
int ItemAtPosition(const std::vector<TranscriptItem>& items, int position);
// The first link with exactly that range, or null.
const TranscriptLink* FindLinkByRange(const std::vector<TranscriptLink>& links, int start, int end);
// Forgets every link of the record.
void RemoveLinksOf(std::vector<TranscriptLink>& links, int id);
