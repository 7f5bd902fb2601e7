/*
 * Exercises creation of controls by class id along two routes: a creator function registered
 * inside the process, and a shared library named in a registration file. Cases that use the
 * fixture give the factory a registration file in a temporary folder, then register, create,
 * release and unregister, checking the result code and the out pointer at each stage. The
 * in-process route is served by a small reference-counted object that counts its own creations,
 * the library route by the test control library. The text form of class ids, which keys the lines
 * of the registration file, is checked on its own.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/ControlFactory.h"
#include "tests/platform/TestControl.h"
#include "tests/support/TestSupport.h"

namespace {

// In text this is {11112222-3333-4444-5555-666677778888}, the id written by hand into the
// registration file further down. It also serves once as an interface id that the library's
// control does not support.
constexpr CLSID kInProcess = {0x11112222, 0x3333, 0x4444, {0x55, 0x55, 0x66, 0x66, 0x77, 0x77, 0x88, 0x88}};

// Starts with no references, so the first successful QueryInterface gives the caller the sole one
// and the matching Release deletes the object.
class Counter : public IUnknown {
 public:
  HRESULT QueryInterface(const IID& iid, void** out) override {
    // Leaves *out untouched on refusal, so a null pointer seen by the test after E_NOINTERFACE was
    // put there by CreateControl.
    if (!(iid == IID_IUnknown)) return E_NOINTERFACE;
    AddRef();
    *out = this;
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    ULONG left = --refs;
    if (!left) delete this;
    return left;
  }
  static int created;
  ULONG refs = 0;
};
int Counter::created = 0;

HRESULT CreateCounter(const CLSID* clsid, const IID* iid, void** out) {
  if (!(*clsid == kInProcess)) return REGDB_E_CLASSNOTREG;
  auto* c = new Counter;
  ++Counter::created;
  HRESULT hr = c->QueryInterface(*iid, out);
  // A refused object still has a count of zero, so no Release will ever free it and it is deleted
  // directly.
  if (FAILED(hr)) delete c;
  return hr;
}

// Points the factory at a registration file in a fresh folder.
class ControlFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetControlRegistryFile(dir.File("controls.reg"));
    Counter::created = 0;  // counts this case's instances, repeated or not
  }
  // Runs before dir is destroyed, so the factory does not keep pointing into this case's folder.
  void TearDown() override { SetControlRegistryFile(""); }
  testsupport::TempDir dir;
};

}  // namespace

TEST(ClsidTest, TextFormRoundTripsAndRejectsMalformedText) {
  EXPECT_EQ(ClsidToString(CLSID_TestControl), "{4D2A1C07-5E3B-4F10-9A61-0C7E2213B45D}");
  CLSID back{};
  // Lower-case digits parse to the same id that is printed in upper case.
  ASSERT_TRUE(ClsidFromString("{4d2a1c07-5e3b-4f10-9a61-0c7e2213b45d}", &back));
  EXPECT_TRUE(back == CLSID_TestControl);
  // The two ids differ in the last digit of the first group, 07 against 08.
  EXPECT_FALSE(back == IID_ITestControl);
  EXPECT_EQ(ClsidToString(IID_IUnknown), "{00000000-0000-0000-C000-000000000046}");
  // In turn: empty, no braces, no closing brace, '+' in place of a dash, a G among the hex digits,
  // and one digit too many.
  for (const char* bad : {"", "4D2A1C07-5E3B-4F10-9A61-0C7E2213B45D",
                          "{4D2A1C07-5E3B-4F10-9A61-0C7E2213B45D",
                          "{4D2A1C07+5E3B-4F10-9A61-0C7E2213B45D}",
                          "{4D2A1C0G-5E3B-4F10-9A61-0C7E2213B45D}",
                          "{4D2A1C07-5E3B-4F10-9A61-0C7E2213B45DD}"})
    EXPECT_FALSE(ClsidFromString(bad, &back)) << bad;
}

TEST_F(ControlFactoryTest, InProcessCreatorMakesInstancesUntilRemoved) {
  // A non-null start value shows that a failed call clears the pointer rather than leaving it
  // alone.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(CreateControl(kInProcess, IID_IUnknown, &out), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(out, nullptr);

  RegisterControlCreator(kInProcess, &CreateCounter);
  ASSERT_EQ(CreateControl(kInProcess, IID_IUnknown, &out), S_OK);
  ASSERT_NE(out, nullptr);
  auto* unk = static_cast<IUnknown*>(out);
  // A count of zero here proves the factory kept no reference of its own.
  EXPECT_EQ(unk->Release(), 0u);
  EXPECT_EQ(Counter::created, 1);
  // The creator does build a second object here; it is the interface that is refused, not the
  // class.
  EXPECT_EQ(CreateControl(kInProcess, IID_ITestControl, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(CreateControl(kInProcess, IID_IUnknown, nullptr), E_POINTER);

  // A null creator removes the registration, so the class is unknown again.
  RegisterControlCreator(kInProcess, nullptr);
  EXPECT_EQ(CreateControl(kInProcess, IID_IUnknown, &out), REGDB_E_CLASSNOTREG);
}

TEST_F(ControlFactoryTest, RegisteredLibraryIsLoadedAndCreatesControls) {
  EXPECT_EQ(ControlRegistryFile(), dir.File("controls.reg"));
  void* out = nullptr;
  EXPECT_EQ(CreateControl(CLSID_TestControl, IID_ITestControl, &out), REGDB_E_CLASSNOTREG);

  ASSERT_EQ(RegisterControlClass(CLSID_TestControl, TEST_CONTROL_LIBRARY), S_OK);
  // Registering again replaces the line rather than adding one.
  ASSERT_EQ(RegisterControlClass(CLSID_TestControl, TEST_CONTROL_LIBRARY), S_OK);
  EXPECT_EQ(testsupport::ReadFile(dir.File("controls.reg")),
            "{4D2A1C07-5E3B-4F10-9A61-0C7E2213B45D}=" TEST_CONTROL_LIBRARY "\n");

  ASSERT_EQ(CreateControl(CLSID_TestControl, IID_ITestControl, &out), S_OK);
  auto* a = static_cast<ITestControl*>(out);
  EXPECT_EQ(a->Answer(), 4242);
  ASSERT_EQ(CreateControl(CLSID_TestControl, IID_IUnknown, &out), S_OK);
  auto* b = static_cast<IUnknown*>(out);
  // Each CreateControl call made a separate object, so a and b count as two.
  EXPECT_EQ(a->LiveInstances(), 2);
  void* again = nullptr;
  ASSERT_EQ(b->QueryInterface(IID_ITestControl, &again), S_OK);
  EXPECT_EQ(static_cast<ITestControl*>(again)->Answer(), 4242);
  static_cast<IUnknown*>(again)->Release();
  b->Release();
  EXPECT_EQ(a->LiveInstances(), 1);
  // The library builds a control, finds the interface unsupported and destroys it again before
  // returning.
  EXPECT_EQ(CreateControl(CLSID_TestControl, kInProcess, &out), E_NOINTERFACE);

  EXPECT_EQ(UnregisterControlClass(CLSID_TestControl), S_OK);
  // S_FALSE tells that there was no line left to remove, which is not an error.
  EXPECT_EQ(UnregisterControlClass(CLSID_TestControl), S_FALSE);
  EXPECT_EQ(CreateControl(CLSID_TestControl, IID_ITestControl, &out), REGDB_E_CLASSNOTREG);
  // Instances made before stay usable: the library stays loaded.
  EXPECT_EQ(a->Answer(), 4242);
  a->Release();
}

TEST_F(ControlFactoryTest, RegistrationFileKeepsOtherLinesAndResolvesRelativePaths) {
  // A library named without a folder lives beside the registration file.
  ASSERT_EQ(::symlink(TEST_CONTROL_LIBRARY, dir.File("libcopy.so").c_str()), 0);
  testsupport::WriteFile(dir.File("controls.reg"),
                         "; controls of this installation\n"
                         "{11112222-3333-4444-5555-666677778888}=libother.so\n");
  ASSERT_EQ(RegisterControlClass(CLSID_TestControl, "libcopy.so"), S_OK);
  void* out = nullptr;
  ASSERT_EQ(CreateControl(CLSID_TestControl, IID_ITestControl, &out), S_OK);
  static_cast<IUnknown*>(out)->Release();
  // The other class names a library that is not there.
  EXPECT_EQ(CreateControl(kInProcess, IID_IUnknown, &out), E_FAIL);

  ASSERT_EQ(UnregisterControlClass(CLSID_TestControl), S_OK);
  EXPECT_EQ(testsupport::ReadFile(dir.File("controls.reg")),
            "; controls of this installation\n"
            "{11112222-3333-4444-5555-666677778888}=libother.so\n");
  EXPECT_EQ(RegisterControlClass(CLSID_TestControl, ""), E_INVALIDARG);
  // A line break in the path would add a second entry to the registration file.
  EXPECT_EQ(RegisterControlClass(CLSID_TestControl, "lib.so\n{x}=y"), E_INVALIDARG);
}

TEST_F(ControlFactoryTest, LibraryWithoutTheCreateFunctionIsRefused) {
  // libplatform.so, beside the test library, exports no MurmoraCreateControl.
  std::string folder = TEST_CONTROL_LIBRARY;
  // Cuts at the last slash, so "/b/t/libx.so" becomes "/b/t".
  folder = folder.substr(0, folder.rfind('/'));
  ASSERT_EQ(RegisterControlClass(CLSID_TestControl, folder + "/libplatform.so"), S_OK);
  void* out = nullptr;
  EXPECT_EQ(CreateControl(CLSID_TestControl, IID_ITestControl, &out), E_FAIL);
  EXPECT_EQ(out, nullptr);
}
