/*
 * Keeps the program's shared objects in static raw storage, so that they are constructed and
 * destroyed by explicit calls and not by static initialisation. The public references are bound to
 * that storage from the start, while s_built tells whether objects live behind them.
 */
#include "app/session/Globals.h"

#include <memory>
#include <new>

#include "app/store/CommonHelpers.h"
#include "app/ui/Services.h"

namespace {

// Storage for an object that is built and destroyed at a chosen moment.
template <typename T>
struct Slot {
  alignas(T) unsigned char bytes[sizeof(T)];
  // The pointer comes from the byte array and not from the placement new, so launder is needed to
  // reach the object built there.
  T& Ref() { return *std::launder(reinterpret_cast<T*>(bytes)); }
  void Build() { new (bytes) T(); }
  void Destroy() { std::destroy_at(&Ref()); }
};

Slot<ImageList[3]> s_faces;
Slot<ImageList> s_overlays;
Slot<CXMPPClient> s_xmpp;
Slot<UserRecord> s_user;
Slot<CJabberID> s_jid;
Slot<CNevaroClient> s_nevaro;
bool s_built = false;

}  // namespace

UINT g_taskbar_created_msg = 0;
ImageList (&g_face_lists)[3] = *reinterpret_cast<ImageList(*)[3]>(s_faces.bytes);
ImageList& g_status_overlays = *reinterpret_cast<ImageList*>(s_overlays.bytes);
CXMPPClient& g_xmpp_client = *reinterpret_cast<CXMPPClient*>(s_xmpp.bytes);
UserRecord& g_user_record = *reinterpret_cast<UserRecord*>(s_user.bytes);
CJabberID& g_jid = *reinterpret_cast<CJabberID*>(s_jid.bytes);
CNevaroClient& g_nevaro_client = *reinterpret_cast<CNevaroClient*>(s_nevaro.bytes);


void BuildShellGlobals() {
  if (s_built) return;
  g_taskbar_created_msg = RegisterWindowMessage("TaskbarCreated");
  s_faces.Build();
  s_overlays.Build();
  s_xmpp.Build();
  s_user.Build();
  s_jid.Build();
  s_nevaro.Build();
  // Set last, so ShellGlobalsBuilt still answers false while the constructors run.
  s_built = true;
}

void DestroyShellGlobals() {
  if (!s_built) return;
  // Cleared first, so ShellGlobalsBuilt already answers false while the destructors run.
  s_built = false;
  s_nevaro.Destroy();
  s_jid.Destroy();
  s_user.Destroy();
  s_xmpp.Destroy();
  s_overlays.Destroy();
  s_faces.Destroy();
  g_taskbar_created_msg = 0;
}

bool ShellGlobalsBuilt() { return s_built; }
