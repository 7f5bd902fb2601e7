// Records of the around-me search of the location service.
#pragma once

#include <string>

// Kind of an around-me query or page: 0 buddy, 1 user content, 2 event,
// 3 home; for paging also 4 (none) and 5 to 14 (channel 0 to 9).
enum tag_SocialType : int {
  SOCIAL_BUDDY = 0,
  SOCIAL_UGC = 1,
  SOCIAL_EVENT = 2,
  SOCIAL_HOME = 3,
  SOCIAL_NONE = 4,
  SOCIAL_CHANNEL0 = 5,  // channel n is SOCIAL_CHANNEL0 + n, n from 0 to 9
};

// Search type written into the query; the readers keep their records only
// for 0 and 1.
using eSearchType = int;

// The location part of every record.
struct AroundItem {
  int x = 0;
  int y = 0;
  std::string time;
  std::string desc;
};

struct AroundBuddy {
  int type = 3;       // 0 "self", 1 "buddy", 2 "mate", 3 anything else
  int match = 0;
  std::string jid;
  std::string name;
  int presence = 0;   // 2 "chat", 3 "away", 4 "xa", 5 "dnd", 0 otherwise
  int priv = 1;       // "private"
  int icon = -1;
  int pic = -1;
  std::string sign;
  std::string hint;
  AroundItem location;
};

struct AroundHome {
  std::string owner;
  std::string time;
  std::string title;
  std::string desc;
  int hit = 0;
  AroundItem location;
};

struct AroundUgc {
  int id = 0;
  std::string owner;
  std::string time;
  std::string title;
  AroundItem location;
};

struct AroundEvent {
  int id = 0;
  std::string owner;
  std::string time;
  std::string title;
  std::string schedule;
  AroundItem location;
};

struct AroundChannel {
  int begin = 1;
  int end = 20;
  int total = 20;
  std::string category;
};

// Paging state of one kind.
struct AroundPage {
  int begin = 1;
  int end = 20;
  int total = 20;
};
