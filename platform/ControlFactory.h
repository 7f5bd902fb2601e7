// Creation of embedded controls by class id, in place of COM. A control
// library registers its classes (as a COM server's registration would) in a
// registration file; the factory loads the library named there and asks it for
// an instance.
#pragma once

#include <string>

#include "platform/Types.h"

struct CLSID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
  bool operator==(const CLSID& o) const;
};
using IID = CLSID;
using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOINTERFACE = int32_t(0x80004002);
constexpr HRESULT E_POINTER = int32_t(0x80004003);
constexpr HRESULT E_FAIL = int32_t(0x80004005);
constexpr HRESULT E_INVALIDARG = int32_t(0x80070057);
constexpr HRESULT REGDB_E_CLASSNOTREG = int32_t(0x80040154);
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}"
std::string ClsidToString(const CLSID& id);
bool ClsidFromString(const std::string& text, CLSID* out);

// Base of every control interface: reference counted.
class IUnknown {
 public:
  virtual HRESULT QueryInterface(const IID& iid, void** out) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

// Each control library exports, with C linkage:
//   HRESULT MurmoraCreateControl(const CLSID* clsid, const IID* iid, void** out);
using ControlCreateFn = HRESULT (*)(const CLSID* clsid, const IID* iid, void** out);

// Registration file: by default "controls.reg" in the program folder; lines
// "{clsid}=<library path>". Tests point it elsewhere.
void SetControlRegistryFile(const std::string& path);
std::string ControlRegistryFile();
HRESULT RegisterControlClass(const CLSID& clsid, const std::string& libraryPath);
HRESULT UnregisterControlClass(const CLSID& clsid);
// Registers an in-process creator (no library), used by tests and by the
// program for controls linked into it.
void RegisterControlCreator(const CLSID& clsid, ControlCreateFn fn);
// CoCreateInstance: loads the registered library once and creates an instance.
HRESULT CreateControl(const CLSID& clsid, const IID& iid, void** out);
