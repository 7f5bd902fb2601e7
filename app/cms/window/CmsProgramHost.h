// The content-page browser bound to the program: the browser's host
// interfaces answered by the program's XMPP and location clients, the own
// JID, the main dialog's history store and tray, the chat-window registry
// and the pending list; and the content page registered with the shell.
//
// The program calls RegisterCmsWindows once at start-up, after its globals
// are built (UI thread), and UnregisterCmsWindows before they go. The
// contact picker belongs to the contact folder: it is reached through
// SetCmsContactPicker; until one is set every pick counts as cancelled.
#pragma once

#include <functional>
#include <string>
#include <vector>

using CmsContactPicker = std::function<bool(int limit, std::vector<std::string>& jids)>;

void RegisterCmsWindows();
void UnregisterCmsWindows();
void SetCmsContactPicker(CmsContactPicker picker);
