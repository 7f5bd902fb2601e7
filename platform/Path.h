// Paths and the desktop.
#pragma once

#include <string>

// Joins two path parts with one '/' between them. Backslashes in the parts
// (the program's Windows-style relative names such as "Image\\Face") become
// '/'.
std::string PathJoin(const std::string& a, const std::string& b);
// Converts '\\' to '/'.
std::string PathFromWindows(const std::string& p);
// Folder of the running program (no trailing separator).
std::string ProgramFolder();
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Creates the folder and its parents; true when it exists afterwards.
bool CreateDirectories(const std::string& path);

// Opens an http:// or https:// address in the desktop's browser (xdg-open,
// started directly, never through a shell). Any other scheme, or an address
// with control characters, is refused. Returns true when the browser was
// started. The opener can be replaced for tests.
bool OpenWebPage(const std::string& url);
using WebPageOpener = bool (*)(const std::string& url);
void SetWebPageOpener(WebPageOpener opener);  // nullptr restores xdg-open
bool IsWebAddress(const std::string& url);

// The autostart entry of the desktop session (~/.config/autostart/<name>.desktop).
bool SetAutostart(const std::string& name, const std::string& command, bool enable);
bool IsAutostart(const std::string& name);
