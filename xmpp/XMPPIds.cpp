/*
 * Defines the lower bounds of the id ranges, listed in ascending order.
 */
#include "xmpp/XMPPIds.h"

const DWORD g_id_user = 0xFF;
const DWORD g_id_special = 0xD000;
const DWORD g_id_chattemp = 0xE000;
const DWORD g_id_stranger = 0xF000;
const DWORD g_id_room = 0xFFFF;
const DWORD g_id_community = 0xFFFFFF;
const DWORD g_id_user_high = 0x10000000;
