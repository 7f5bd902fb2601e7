// Paths and the desktop.
#pragma once

#include <cstddef>
#include <string>

// Joins two path parts with one '/' between them. Backslashes in the parts
// (the program's Windows-style relative names such as "Image\\Face") become
// '/'.
std::string PathJoin(const std::string& a, const std::string& b);
// Converts '\\' to '/'. GBK text keeps a character whose second byte is
// 0x5C (the code of '\\'); UTF-8 text is converted throughout.
std::string PathFromWindows(const std::string& p);
// True for a plain name of at most maxBytes inside a folder, one that can
// lead nowhere else whatever reads it: not empty, no separator of any kind
// (neither '/' nor '\\', which PathJoin turns into '/'; a '\\' byte is
// refused even as the second byte of a GBK character, since the rule does
// not guess the text's encoding), no "..", no NUL (a file call would
// read the name only up to it), and not ".".
bool IsPlainFileName(const std::string& name, size_t maxBytes);
// Folder of the running program (no trailing separator).
std::string ProgramFolder();
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Creates the folder and its parents; true when it exists afterwards.
bool CreateDirectories(const std::string& path);
// Reads a whole file; false (and out empty) when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string* out);
// Replaces the file's content all at once: writes a temporary file beside it
// and renames it over the file, so a reader sees the old or the new content,
// never a part. An existing file keeps its permission bits; a new one gets
// newFileMode. A symbolic link is written through.
bool WriteFileAtomic(const std::string& path, const std::string& bytes,
                     unsigned newFileMode = 0644);

// Opens an http:// or https:// address in the desktop's browser (xdg-open,
// started directly, never through a shell). Any other scheme, or an address
// with control characters, is refused. Returns true when the browser was
// started. The opener can be replaced for tests.
bool OpenWebPage(const std::string& url);
using WebPageOpener = bool (*)(const std::string& url);
void SetWebPageOpener(WebPageOpener opener);  // nullptr restores xdg-open
bool IsWebAddress(const std::string& url);

// The autostart entry of the desktop session ($XDG_CONFIG_HOME/autostart, by
// default ~/.config/autostart/<name>.desktop). command is the program file's
// full path; it is written quoted as one argument. Enabling when an active
// entry exists leaves it as it is (whatever it runs); disabling removes it.
// A name with '/' or control characters is refused.
bool SetAutostart(const std::string& name, const std::string& command, bool enable);
// True when the entry exists and is not marked hidden by the desktop.
bool IsAutostart(const std::string& name);
