// The program's global objects. They are built by BuildShellGlobals, after
// the QApplication exists, in this order, and destroyed by
// DestroyShellGlobals in reverse order before it goes:
//   g_taskbar_created_msg, the three avatar lists g_face_lists (16, 48,
//   96 pixels), g_status_overlays, g_xmpp_client, g_user_record, g_jid,
//   g_nevaro_client.
// The names refer to the objects only between the two calls.
// UI thread only, except where the objects say otherwise.
#pragma once

#include <string>

#include "app/store/Records.h"
#include "app/ui/ImageList.h"
#include "core/JabberID.h"
#include "nevaro/NevaroClient.h"
#include "xmpp/XMPPClient.h"

extern UINT g_taskbar_created_msg;
extern ImageList (&g_face_lists)[3];
extern ImageList& g_status_overlays;
extern CXMPPClient& g_xmpp_client;
// The settings and profile of the logged-in user (the defaults while nobody
// is logged in).
extern UserRecord& g_user_record;
extern CJabberID& g_jid;
extern CNevaroClient& g_nevaro_client;

// The program's version, as it tells the service and the user.
inline constexpr const char* kProgramVersion = "3.14";

void BuildShellGlobals();
void DestroyShellGlobals();
bool ShellGlobalsBuilt();

// Builds them for a scope (tests).
class ScopedShellGlobals {
 public:
  ScopedShellGlobals() { BuildShellGlobals(); }
  ~ScopedShellGlobals() { DestroyShellGlobals(); }
  ScopedShellGlobals(const ScopedShellGlobals&) = delete;
  ScopedShellGlobals& operator=(const ScopedShellGlobals&) = delete;
};
