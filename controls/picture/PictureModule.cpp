// libVistrel.so: creates the animated picture for the control factory and
// registers it in the registration file.
#include "controls/picture/PictureObject.h"

// Release gives up the reference made at creation. After a successful QueryInterface the caller's
// reference keeps the picture alive; for an interface it lacks, this Release deletes it and *out
// stays null.
extern "C" HRESULT MurmoraCreateControl(const CLSID* clsid, const IID* iid, void** out) {
  if (!clsid || !iid || !out) return E_POINTER;
  *out = nullptr;
  if (!(*clsid == CLSID_PictureObject)) return REGDB_E_CLASSNOTREG;
  auto* picture = new CPictureObject;
  const HRESULT hr = picture->QueryInterface(*iid, out);
  static_cast<IPictureObject*>(picture)->Release();
  return hr;
}

extern "C" HRESULT DllRegisterServer() {
  return controls::RegisterServer(CLSID_PictureObject, kPictureProgId, kPictureProgIdIndependent,
                                  reinterpret_cast<const void*>(&MurmoraCreateControl));
}

extern "C" HRESULT DllUnregisterServer() {
  return controls::UnregisterServer(CLSID_PictureObject, kPictureProgId, kPictureProgIdIndependent);
}

// Each picture holds a module lock from constructor to destructor, so this answers S_FALSE while
// one is alive.
extern "C" HRESULT DllCanUnloadNow() { return controls::ModuleLockCount() == 0 ? S_OK : S_FALSE; }
