// The content-page browser bound to the program: the browser's host
// interfaces answered by the program's XMPP and location clients, the own
// JID, the main dialog's history store and tray, the chat-window registry
// and the pending list; and the content page registered with the shell.
//
// The program calls RegisterCmsWindows once at start-up, after its globals
// are built (UI thread), and UnregisterCmsWindows before they go. Contacts
// are picked with the contact folder's picker (CContactListDlg).
#pragma once

void RegisterCmsWindows();
void UnregisterCmsWindows();
