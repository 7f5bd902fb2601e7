// drafts.db: the text typed into a conversation and not sent, kept per
// conversation for one user, so that it is there again when the
// conversation opens next (after a lost connection closed every window, or
// after the next start). An empty text forgets the conversation's draft.
//
//   <data>/<user>/drafts.db    table draft(conversation TEXT PRIMARY KEY,
//                                          text TEXT NOT NULL)
//
// A file that is not a database is moved aside ("<path>.bad-<time>") and a
// new one takes its place at the next save; a file that is busy or cannot
// be read is left alone and reads as holding no draft. UI thread only.
#pragma once

#include <string>

namespace drafts {

// The conversation's kept text, empty when there is none or the file
// cannot be read.
std::string Load(const std::string& user, const std::string& conversation);
// Keeps the text of the conversation (an empty text removes it). False
// when it could not be written.
bool Save(const std::string& user, const std::string& conversation, const std::string& text);

}  // namespace drafts
