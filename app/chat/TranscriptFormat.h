// The transcript's small decisions, without Qt: texts of media items, the
// direction icon and label colour of a flag, the links an attachment offers
// in a given transfer state, the room left in an input box, and which edit
// commands the context menu offers.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "app/ui/WinTypes.h"

// "(%.2f秒) ": the length of voice data of 14 bytes per 20 ms frame.
std::string VoiceDurationText(uint32_t dataSize);
// "(%.3fk)": a file size in kilobytes.
std::string AttachmentSizeText(uint32_t dataSize);

struct DirectionLook {
  const char* icon;  // skin bitmap
  COLORREF label;
};
// Out.bmp for own records (kRecordFlagOwn), in.bmp otherwise; the label colour
// by flag.
DirectionLook DirectionForFlag(int flag);

// One link of an attachment item: its text and command.
struct StateLink {
  const char* text;
  int command;
};
// The links for a tile state: complete, transmitting, own file not sent,
// received file not accepted.
std::vector<StateLink> AttachmentStateLinks(bool complete, bool transmitting, int flag);

// How many more characters an input box that takes at most limit
// characters accepts, when it holds length characters of which selected
// are replaced by what comes (below 0: it already holds too many). A limit
// of 0 or below takes any number.
int InputRoom(int length, int selected, int limit);

// Context menu of an input box: which of its commands are enabled.
struct EditMenuState {
  bool undo, cut, copy, paste, clear, selectAll;
};
EditMenuState EditMenuStates(bool canUndo, bool hasSelection, bool canPaste);

// The edit command ids of menu 145.
constexpr UINT ID_EDIT_UNDO = 57643;
constexpr UINT ID_EDIT_CUT = 57635;
constexpr UINT ID_EDIT_COPY = 57634;
constexpr UINT ID_EDIT_PASTE = 57637;
constexpr UINT ID_EDIT_CLEAR = 57632;
constexpr UINT ID_EDIT_SELECT_ALL_TEXT = 12800;
