// The common helpers of the main program that read its live state: display
// names of contacts, rooms and services, look-ups by numeric id, the service
// checks, the add-contact and delete-contact flows, the automatic reply,
// sounds, autostart and window activation. The pure helpers (time stamps,
// provinces, distances, files) are in app/store/CommonHelpers.h.
//
// They read the program's XMPP client (g_xmpp_client, once the composition
// root has built it), the main window registered with the neighbours
// (without one the names are empty, as before the main window exists) and
// the own record g_user_record. UI thread only. Texts are GBK.
#pragma once

#include <string>
#include <vector>

#include "app/store/CommonHelpers.h"
#include "app/store/Records.h"
#include "core/JabberID.h"
#include "platform/Types.h"

class CXMPPClient;
class CWnd;

// ----- names and look-ups -----
// The name a JID is shown under; notFriend (when given) is set to 1 unless
// the JID is the user, a gateway, a room or member, a directory item, a
// known service number or a subscribed contact. Never longer than
// kNameMaxChars characters (core/NameBound.h), whatever the peer sent;
// maxLength -1: no further limit, else the first maxLength bytes, never
// splitting a double-byte character.
std::string GetDisplayName(const CJabberID& jid, int maxLength = -1, int* notFriend = nullptr);
// The names of ';'-separated JID texts joined by ';'.
std::string JoinDisplayNames(const std::string& jids);
std::string GetDisplayNameById(DWORD id, int maxLength);
std::string GetJidTextById(DWORD id);
int GetJidById(CJabberID& jid, DWORD id);
// The user part of a room member's real JID (JID on the room domain with
// the member's nick as resource); empty otherwise.
std::string GetRoomMemberName(const CJabberID& jid);
// The member's real JID text when known, else the full JID text.
std::string GetRealJidText(const CJabberID& jid);
// The sender followed by every non-empty CC piece, blanks removed.
void SplitGroupMembers(const MessageRecord& record, std::vector<CJabberID>& members);
int IsServiceMember(const CJabberID& jid);
// The first directory item of action type "blog" / "cms": its JID / its
// address, and its id; 0 when none.
DWORD FindBlogService(CJabberID& jid);
DWORD FindCmsService(std::string& address);

// ----- the automatic reply -----
// The index into g_user_record.AutoRevertContents chosen by the status menu;
// -1 for none.
void SetAutoReplyIndex(int index);
int GetAutoReplyIndex();
std::string GetAutoReplyText();

// ----- contacts -----
// Runs the add-contact dialog for the JID (server "mur" when absent) and,
// when confirmed, adds and subscribes the contact. 1 when the requests were
// sent. An empty user part is refused (0) before any dialog.
int AddContact(const char* jid, const char* question, int mode);
// Runs the delete-contact dialog; when confirmed unsubscribes, and with its
// block box also sends an unavailable presence and blacklists the JID.
void DeleteContact(const char* jid);

// ----- system -----
// Nothing for a missing or empty path; otherwise stops the playing sound
// and plays the wave file without waiting.
void PlaySoundFile(const char* path);
// The autostart entry "Murmora" of the desktop session runs this program;
// an existing entry is never rewritten.
void SetAutoStart(int flag);
// Whether the desktop shows tray icons: a system tray is there. Tests can
// answer for the desktop (presence 1 or 0; -1 asks the desktop again).
bool SystemTrayPresent();
void SetSystemTrayPresence(int presence);
// Brings the window to the front, restored when minimised.
void ForceForegroundWindow(CWnd* window);
// Closes nothing (kept for the main dialog's shut-down road).
void CloseDialogs(CWnd* window);
