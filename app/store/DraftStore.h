// drafts.db: the text typed into a conversation and not sent, kept per
// conversation for one user, so that it is there again when the
// conversation opens next (after a lost connection closed every window, or
// after the next start). An empty text forgets the conversation's draft.
//
//   <data>/<user>/drafts.db    table draft(conversation TEXT PRIMARY KEY,
//                                          text TEXT NOT NULL)
//
// A file that is not a database, or whose draft table is not this one
// (other columns), is moved aside ("<path>.bad-<time>", nothing of it
// deleted) and a new one takes its place; the user is told where the old
// one is. A file that is busy or cannot be read is left alone and reads as
// holding no draft. A draft that cannot be written is told once, until a
// save works again (the caller keeps it and tries again). UI thread only.
#pragma once

#include <functional>
#include <string>

namespace drafts {

// Told (with the text for the user) when drafts.db was set aside, and when
// a draft cannot be written (once, until a save works again).
using TroubleHandler = std::function<void(const std::string& notice)>;
void SetTroubleHandler(TroubleHandler handler);
// The texts for the user: drafts.db set aside as keptAs; a draft that
// cannot be saved, and why (an SQLite code).
std::string SetAsideNotice(const std::string& keptAs);
std::string SaveFailedNotice(int rc);

// The conversation's kept text, empty when there is none or the file
// cannot be read.
std::string Load(const std::string& user, const std::string& conversation);
// Keeps the text of the conversation (an empty text removes it). False
// when it could not be written.
bool Save(const std::string& user, const std::string& conversation, const std::string& text);

}  // namespace drafts
