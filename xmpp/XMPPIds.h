// Numeric id ranges shared by roster items, strangers, chat rooms and the
// service directory. The program resolves an id by range, highest first.
#pragma once

#include "platform/Types.h"

extern const DWORD g_id_user;       // 0xFF: roster items
extern const DWORD g_id_special;    // 0xD000: special entries of the contact tree
extern const DWORD g_id_chattemp;   // 0xE000: reserved
extern const DWORD g_id_stranger;   // 0xF000: strangers
extern const DWORD g_id_room;       // 0xFFFF: chat rooms
extern const DWORD g_id_community;  // 0xFFFFFF: service directory entries
