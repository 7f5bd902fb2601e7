// The program's menu resources, as tables. A resource is a menu bar whose
// items are popups; owners open its first popup. Texts are GBK.
#pragma once

#include <vector>

#include "app/ui/Menu.h"

// Registers every menu resource of the program with the window layer (once;
// CMenuEx::LoadMenu calls it too).
void RegisterKitMenuResources();
// Ids of every menu resource, ascending.
std::vector<UINT> MenuResourceIds();

// Menu resources the windows load.
constexpr UINT IDR_MENU_TREE = 134;          // contact tree, outside the lines
constexpr UINT IDR_MENU_CONTACT = 136;       // a contact line
constexpr UINT IDR_MENU_GROUP = 137;         // a group line
constexpr UINT IDR_MENU_STATUS = 139;        // the own status
constexpr UINT IDR_MENU_OPERATOR = 141;      // operator commands
constexpr UINT IDR_MENU_EDIT = 145;          // rich-edit context menu
constexpr UINT IDR_MENU_TRAY = 152;          // tray icon
constexpr UINT IDR_MENU_SUBSCRIBE = 160;     // chat history contacts list
constexpr UINT IDR_MENU_ROOMLIST = 161;      // chat-room list
constexpr UINT IDR_MENU_ROOMFORBID = 163;    // room forbidden lists
constexpr UINT IDR_MENU_STRANGER = 176;      // a stranger line
constexpr UINT IDR_MENU_ROOMADMIN = 184;     // room administration
constexpr UINT IDR_MENU_MEMBERS = 188;       // recipients of a conversation
constexpr UINT IDR_MENU_MAIN = 205;          // the main menu
constexpr UINT IDR_MENU_CAPTION = 208;       // the caption icon of dialogs
constexpr UINT IDR_MENU_BROWSER = 214;       // content-page navigation
constexpr UINT IDR_MENU_BLACKLIST = 12818;   // a blacklisted line
constexpr UINT IDR_MENU_ROOMMEMBER = 12819;  // a room member

// Commands of the caption menu.
constexpr UINT ID_CAPTION_HOMEPAGE = 32829;
constexpr UINT ID_CAPTION_HELP = 57670;
constexpr UINT ID_CAPTION_ABOUT = 12778;
constexpr UINT ID_CAPTION_EXIT = 9006;
