// The content-page browser bound to the program: the browser's host
// interfaces answered by the program's XMPP and location clients, the own
// JID, the main dialog's history store and tray, the chat-window registry
// and the pending list; and the content page registered with the shell.
//
// The program calls RegisterCmsWindows once at start-up, after its globals
// are built (UI thread), and UnregisterCmsWindows before they go. Contacts
// are picked with the contact folder's picker (CContactListDlg) unless a
// picker was set with SetCmsContactPicker.
#pragma once

#include <functional>
#include <string>
#include <vector>

using CmsContactPicker = std::function<bool(int limit, std::vector<std::string>& jids)>;

void RegisterCmsWindows();
void UnregisterCmsWindows();
void SetCmsContactPicker(CmsContactPicker picker);
