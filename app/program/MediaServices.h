// The transfer libraries of a session: chat attachments (Content) and voice
// recording and playback (Vuzozadu), started for the logged-in user with the
// session of the allocation and handed to the chat windows; stopped (their
// transfers cancelled and joined) at log-off and exit. UI thread only.
//
// The first login also opens the sound module on a thread of its own, so
// that the first sound of the session (a contact coming online, while the
// roster's presences pour in) does not load the sound system on the UI
// thread; that thread is joined when the libraries stop.
#pragma once

#include <string>

class Session;

namespace shell {

void StartMediaLibraries(Session* owner, const std::string& user);
void StopMediaLibraries();

}  // namespace shell
