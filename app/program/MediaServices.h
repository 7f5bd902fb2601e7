// The transfer libraries of a session: chat attachments (Content) and voice
// recording and playback (Vuzozadu), started for the logged-in user with the
// session of the allocation and handed to the chat windows; stopped (their
// transfers cancelled and joined) at log-off and exit. UI thread only.
#pragma once

#include <string>

class CMurmoraDlg;

namespace shell {

void StartMediaLibraries(CMurmoraDlg* dlg, const std::string& user);
void StopMediaLibraries();

}  // namespace shell
