/*
 * Stateless helpers that turn a record's numbers and flags into the texts, icon, colours and links
 * a transcript shows, and work out the limits of an input box.
 */
#include "app/chat/TranscriptFormat.h"

#include <cstdio>

#include "app/chat/TranscriptRanges.h"
#include "app/store/Records.h"

std::string VoiceDurationText(uint32_t dataSize) {
  char buf[64];
  // 1400 bytes are 100 frames, so the text reads (2.00秒) and ends in a blank.
  std::snprintf(buf, sizeof buf, "(%.2f秒) ", double(dataSize) / 14.0 * 0.02);
  return buf;
}

std::string AttachmentSizeText(uint32_t dataSize) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "(%.3fk)", double(dataSize) / 1024.0);
  return buf;
}

DirectionLook DirectionForFlag(int flag) {
  switch (flag) {
    case kRecordFlagOwn: return {"InfoCenter\\Out.bmp", RGB(84, 84, 84)};
    case kRecordFlagNew: return {"InfoCenter\\in.bmp", RGB(247, 48, 21)};
    case kRecordFlagAutoPlay: return {"InfoCenter\\in.bmp", RGB(253, 127, 3)};
    default: return {"InfoCenter\\in.bmp", RGB(84, 84, 84)};
  }
}

std::vector<StateLink> AttachmentStateLinks(bool complete, bool transmitting, int flag) {
  // A complete transfer wins over a running one; the flag counts only when neither holds.
  if (complete) return {{"打开", kLinkOpenFile}, {"打开目录", kLinkOpenFolder}};
  if (transmitting) return {{"取消", kLinkCancel}};
  if (flag == kRecordFlagOwn) return {{"发送", kLinkTransfer}};
  return {{"接受", kLinkTransfer}, {"另存为", kLinkSaveAs}};
}

int InputRoom(int length, int selected, int limit) {
  if (limit <= 0) return INT_MAX;
  // With limit 280, length 280 and 10 selected, 10 more fit.
  return limit - (length - selected);
}

EditMenuState EditMenuStates(bool canUndo, bool hasSelection, bool canPaste) {
  return {canUndo, hasSelection, hasSelection, canPaste, hasSelection, true};
}
