// Where the stored files live, and the few file operations the stores need.
//
//   <data>/AutoLogin.db           stored accounts
//   <data>/<user>/record.db       history
//   <data>/<user>/record.db.ids   above every ID record.db has given
//   <data>/<user>/config.db       settings, contacts, strangers
//   <data>/<user>/secret.key      key of the protected settings values
//   <data>/<user>/Media/<s>_<m>   voice messages
//   <runtime>/zavi-held-<user>.db  messages the history could not take when
//                                 a session ended (see HeldRecordsPath)
//
// Paths inside the program are GBK like every other text; they are converted
// to the file system's UTF-8 only when a file is opened.
#pragma once

#include <cstdint>
#include <string>

// The data folder (GBK) under which the stored files live. Start-up
// chooses it before anything is stored; tests set their own. Empty until
// then.
void SetDataFolder(const std::string& gbkFolder);
const std::string& GetDataFolder();

// A user name is used as a folder name: it must be one plain path component
// (not empty, no '/', '\', NUL or control character, not "." or "..").
bool IsSafeUserName(const char* user);

std::string UserFolderPath(const std::string& user);
// Creates the data folder (when missing) and the user's folder, the latter
// readable only by its owner. True when the user's folder exists afterwards.
bool EnsureUserFolder(const std::string& user);
std::string RecordDbPath(const std::string& user);
std::string ConfigDbPath(const std::string& user);
std::string SecretKeyPath(const std::string& user);
std::string AutoLoginDbPath();
// Where the messages wait that record.db could not take when a session
// ended (a full disk): <runtime>/zavi-held-<user>.db, where <runtime> is
// $XDG_RUNTIME_DIR when that is a folder of this user that nobody else may
// enter, else a folder "zavi-run-<uid>" of its own in the temporary folder
// (made with mode 0700, used only while it is this user's and closed to
// others): as a rule another file system than the data folder's. Empty
// when there is no such folder.
std::string HeldRecordsPath(const std::string& user);
// <data>/<user>/Media/<session>_<message>, the session printed signed.
std::string VoiceFilePath(const std::string& user, int32_t session, uint16_t message);
// The name of a voice record's own file in the Media folder: its FileName
// when that is a plain file name (IsPlainFileName), else "". A record
// without one is of an earlier version, whose recording is the pair's file
// (<session>_<message>): one stored before each voice message had a file
// of its own (an empty FileName), or one whose FileName an attachment of
// the same pair wrote in (the attachment's path, which is never used as a
// path here), or a damaged value.
std::string VoiceNameOf(const std::string& fileName);
// The file of a voice record: Media/<VoiceNameOf(fileName)>, or the pair's
// file for a record of an earlier version. Always inside the user's Media
// folder.
std::string VoiceFilePath(const std::string& user, int32_t session, uint16_t message,
                          const std::string& fileName);

// The user's documents folder (XDG documents folder, else ~/Documents), GBK.
// Start-up may set it; an empty value returns to the default.
std::string DocumentsFolder();
void SetDocumentsFolder(const std::string& folder);

// File helpers on GBK paths.
std::string NativePath(const std::string& ansiPath);
bool PathExists(const std::string& path);
// Size in bytes; -1 when the file cannot be examined.
int64_t FileSizeOf(const std::string& path);
// Creates an empty file readable and writable only by its owner; fails when
// the file exists.
bool CreatePrivateFile(const std::string& path);
// Takes group and other permissions off a file of ours.
void RestrictToOwner(const std::string& path);
// Renames a damaged file to "<path>.bad-<time>" (and its journal files with
// it) so that a new one can take its place without losing the old data.
// The new name is written to movedTo when given.
bool MoveAside(const std::string& path, std::string* movedTo = nullptr);
bool RemoveFile(const std::string& path);
