// The emoticon table: for every emoticon its picture file, the shortcut code
// that stands for it in message text and its tooltip, read from brow.ini;
// and, loaded when first drawn, its picture's frames and frame delays.
//
// brow.ini (GBK, lines of at most 1022 bytes, a longer line is read as two):
// line 1 "read-limit cell-width cell-height" (a missing number is 0), then one
// line per emoticon "file shortcut tip" separated by blanks or tabs; a
// missing token is empty, a fourth is ignored, a token is cut at 255 bytes.
// Reading stops after the entry line that reaches the read limit (at least
// one line is read); a shorter file lowers the limit to the lines read.
//
// One global table, g_emoticon_table, serves the program; every emoticon
// picker owns a second one over the still pictures. UI thread only: the
// picker animates on the UI thread, so Tick, ResetFrame and DrawEmoticon
// need no lock.
#pragma once

#include <QImage>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/WinTypes.h"
#include "controls/picture/PictureFrames.h"

class CDC;
class IPictureObject;

class BrowManage {
 public:
  BrowManage();
  ~BrowManage();
  BrowManage(const BrowManage&) = delete;
  BrowManage& operator=(const BrowManage&) = delete;

  // Reads the table and keeps the picture folder (GBK, no trailing
  // separator). On failure a warning box "装载表情配置信息出错" and the table
  // stays as it was. Appends to what is there.
  int Load(const char* path, const char* folder);
  // 0 for a null path, a file that cannot be opened or lacks its first line.
  int ReadTable(const char* path);

  int GetCount() const { return int(entries_.size()); }
  // The entry's texts, or null outside 0 .. count - 1.
  const char* GetFileName(int i) const;
  const char* GetShortcut(int i) const;
  const char* GetTip(int i) const;
  int GetReadLimit() const { return readLimit_; }
  int GetCellWidth() const { return cellWidth_; }
  int GetCellHeight() const { return cellHeight_; }
  // Every entry's shortcut, in table order (for splitting texts).
  const std::vector<std::string>& Shortcuts() const { return shortcuts_; }
  // The first entry whose shortcut begins the text, or -1.
  int FindShortcutAt(const char* text) const;
  const std::string& Folder() const { return folder_; }
  // folder + "\\" + file name of entry i (GBK), empty outside the table.
  std::string PicturePath(int i) const;

  // A new animated picture control showing emoticon i (one reference for
  // the caller), or null: outside the image slots; the control is missing
  // ("缺少显示动漫表情的控件"); the picture does not load ("装载动漫表情失败").
  IPictureObject* CreatePictureControl(int i);

  // Draws the current frame of emoticon i at its natural size, loading the
  // picture first. Nothing outside the image slots or for a failed picture.
  void DrawEmoticon(CDC* dc, int i, POINT at);
  // The current frame, or null (not loaded, failed, outside the slots).
  const QImage* GetImage(int i) const;
  // One 10 ms animation step: 1 when the displayed frame changed.
  int Tick(int i);
  // The steps until Tick changes the frame of emoticon i; 0 when it never
  // does (not loaded, failed, a still picture, outside the slots).
  uint32_t StepsLeft(int i) const;
  // Back to the first frame: 1 when it changed.
  int ResetFrame(int i);
  // Frees every slot's picture and empties the slots (entries stay).
  void Clear();

  // State of a slot, for tests: frames (0 before loading or when failed),
  // current frame, whether it was loaded.
  int FrameCount(int i) const;
  int CurrentFrame(int i) const;
  bool IsLoaded(int i) const;

 private:
  struct Entry {
    std::string file, shortcut, tip;
  };
  struct Slot {
    bool loaded = false;  // tried (a failure stays failed)
    // The decoded frames and the 10 ms steps each shows (a GIF delay of 0
    // counts as one step); null when not loaded or failed.
    std::shared_ptr<const picture::PictureFrames> picture;
    uint32_t frame = 0;
    uint32_t ticks = 0;
    uint32_t Count() const { return picture ? uint32_t(picture->frames.size()) : 0; }
  };
  void LoadImage(int i);
  bool InSlots(int i) const { return i >= 0 && i < int(slots_.size()); }

  std::vector<Entry> entries_;
  std::vector<std::string> shortcuts_;
  int readLimit_ = 0;
  int cellWidth_ = 0;
  int cellHeight_ = 0;
  std::vector<Slot> slots_;
  std::string folder_;
};

// The GBK text with every emoticon code of the table replaced by its tip in
// brackets ("[微笑]"), the longest code winning; a code without a tip stays.
std::string EmoticonCodesToNames(const BrowManage& table, const std::string& text);
