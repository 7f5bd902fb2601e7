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

// The interface every control answers.
constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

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
// It answers REGDB_E_CLASSNOTREG for a class it does not make, E_NOINTERFACE
// for an interface the class lacks, and otherwise S_OK with one reference in
// *out. The declaration below lets a library's definition be checked.
using ControlCreateFn = HRESULT (*)(const CLSID* clsid, const IID* iid, void** out);
extern "C" HRESULT MurmoraCreateControl(const CLSID* clsid, const IID* iid, void** out);

// Registration file: by default "controls.reg" in the program folder; lines
// "{clsid}=<library path>", a relative path naming a file beside the
// registration file. Tests point it elsewhere ("" restores the default).
void SetControlRegistryFile(const std::string& path);
std::string ControlRegistryFile();
// Adds or replaces the class's line (E_INVALIDARG for an empty path or one
// with a line break, E_FAIL when the file cannot be written).
HRESULT RegisterControlClass(const CLSID& clsid, const std::string& libraryPath);
// Removes the class's line: S_OK, or S_FALSE when it was not registered.
HRESULT UnregisterControlClass(const CLSID& clsid);
// Registers an in-process creator (no library), used by tests and by the
// program for controls linked into it; it takes precedence over the
// registration file. A null fn removes it.
void RegisterControlCreator(const CLSID& clsid, ControlCreateFn fn);
// CoCreateInstance: loads the registered library once and creates an instance.
// REGDB_E_CLASSNOTREG when the class is unknown, E_FAIL when its library
// cannot be loaded or lacks MurmoraCreateControl, else the creator's answer.
HRESULT CreateControl(const CLSID& clsid, const IID& iid, void** out);
