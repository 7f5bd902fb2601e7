// Numeric id ranges shared by roster items, strangers, chat rooms and the
// service directory. The program resolves an id by range, highest first.
//
// Roster ids count up from g_id_user to just below g_id_special; a roster
// larger than that goes on from g_id_user_high, above every other range,
// so that no contact's id falls among the special entries, the strangers,
// the chat rooms or the directory however large the roster grows. Ids
// below g_id_room that were handed out before stay roster ids.
#pragma once

#include "platform/Types.h"

extern const DWORD g_id_user;       // 0xFF: roster items
extern const DWORD g_id_special;    // 0xD000: special entries of the contact tree
extern const DWORD g_id_chattemp;   // 0xE000: reserved
extern const DWORD g_id_stranger;   // 0xF000: strangers
extern const DWORD g_id_room;       // 0xFFFF: chat rooms
extern const DWORD g_id_community;  // 0xFFFFFF: service directory entries
extern const DWORD g_id_user_high;  // 0x10000000: roster items beyond the first range

// A roster item's id: [g_id_user, g_id_room) or g_id_user_high and above.
inline bool IsRosterId(DWORD id) { return (id >= g_id_user && id < g_id_room) || id >= g_id_user_high; }
// A service directory entry's id: [g_id_community, g_id_user_high).
inline bool IsServiceId(DWORD id) { return id >= g_id_community && id < g_id_user_high; }
