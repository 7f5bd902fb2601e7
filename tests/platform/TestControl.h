// The interface of the test control library (TestControl.cpp).
#pragma once

#include "platform/ControlFactory.h"

constexpr CLSID CLSID_TestControl = {0x4D2A1C07, 0x5E3B, 0x4F10, {0x9A, 0x61, 0x0C, 0x7E, 0x22, 0x13, 0xB4, 0x5D}};
constexpr IID IID_ITestControl = {0x4D2A1C08, 0x5E3B, 0x4F10, {0x9A, 0x61, 0x0C, 0x7E, 0x22, 0x13, 0xB4, 0x5D}};

class ITestControl : public IUnknown {
 public:
  // 4242 from the library's control.
  virtual int Answer() = 0;
  // The number of live instances in the library.
  virtual int LiveInstances() = 0;
};
