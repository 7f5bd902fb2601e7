// The quick-reply list of the logged-in user, stored in QuickRevert.ini in
// the user's folder of the data folder (the program folder is not
// writable). Despite its name the file is binary: one record per reply, in
// list order, {u32 length, little-endian; that many bytes of UTF-8}; no
// header; an empty list is an empty file. Texts in memory are GBK.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The records of a file's bytes; a record whose length runs past the end
// ends the list (the ones before it are kept).
std::vector<std::string> ParseQuickReplies(std::string_view bytes);
std::string SerializeQuickReplies(const std::vector<std::string>& replies);

// "<data folder>/<user>/QuickRevert.ini" (a GBK path like every path of the
// program), empty for a user that cannot be a folder name.
std::string QuickRevertPath(const std::string& user);
// A missing file is an empty list.
std::vector<std::string> LoadQuickReplies(const std::string& path);
// Writes the whole list (creating the user's folder); false when the file
// cannot be written completely.
bool SaveQuickReplies(const std::string& path, const std::vector<std::string>& replies);
