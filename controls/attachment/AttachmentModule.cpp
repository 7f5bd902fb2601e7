// libAttachment.so: creates the attachment tile for the control factory and
// registers it in the registration file.
#include "controls/attachment/AttachmentObject.h"

// Serves as the library's creation entry: the class id is checked before anything is allocated,
// and *out stays null on failure.
extern "C" HRESULT MurmoraCreateControl(const CLSID* clsid, const IID* iid, void** out) {
  if (!clsid || !iid || !out) return E_POINTER;
  *out = nullptr;
  if (!(*clsid == CLSID_AttachmentObject)) return REGDB_E_CLASSNOTREG;
  auto* tile = new CAttachmentObject;
  const HRESULT hr = tile->QueryInterface(*iid, out);
  // A new tile starts with one reference, which is dropped here. After a successful QueryInterface
  // the caller's reference remains; for an unsupported interface the count reaches 0 and the tile
  // deletes itself.
  static_cast<IAttachmentObject*>(tile)->Release();
  return hr;
}

extern "C" HRESULT DllRegisterServer() {
  // The function's address lets RegisterServer find the file of this very library.
  return controls::RegisterServer(CLSID_AttachmentObject, kAttachmentProgId,
                                  kAttachmentProgIdIndependent,
                                  reinterpret_cast<const void*>(&MurmoraCreateControl));
}

extern "C" HRESULT DllUnregisterServer() {
  return controls::UnregisterServer(CLSID_AttachmentObject, kAttachmentProgId,
                                    kAttachmentProgIdIndependent);
}

extern "C" HRESULT DllCanUnloadNow() { return controls::ModuleLockCount() == 0 ? S_OK : S_FALSE; }
