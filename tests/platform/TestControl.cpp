// A control library as the embedded controls are built: one class, created
// through the exported MurmoraCreateControl.

#include <atomic>

#include "tests/platform/TestControl.h"

namespace {

// Shared by all controls of this library; the constructor and destructor keep it in step with the
// objects alive.
std::atomic<int> g_live{0};

class TestControl : public ITestControl {
 public:
  TestControl() { ++g_live; }
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_ITestControl) {
      *out = static_cast<ITestControl*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    // Deletes through the local copy of the count, since the member must not be read once another
    // thread may have released the object.
    if (left == 0) delete this;
    return left;
  }
  int Answer() override { return 4242; }
  int LiveInstances() override { return g_live; }

 private:
  // Private, so outside code cannot delete a control and has to go through Release.
  ~TestControl() override { --g_live; }
  std::atomic<ULONG> refs_{0};
};

}  // namespace

extern "C" HRESULT MurmoraCreateControl(const CLSID* clsid, const IID* iid, void** out) {
  if (!clsid || !iid || !out) return E_POINTER;
  *out = nullptr;
  if (!(*clsid == CLSID_TestControl)) return REGDB_E_CLASSNOTREG;
  auto* control = new TestControl;
  // Holds a temporary reference during QueryInterface. The Release below then leaves the caller's
  // reference alone, or destroys the control if the interface was refused.
  control->AddRef();
  HRESULT hr = control->QueryInterface(*iid, out);
  control->Release();
  return hr;
}
