/*
 * Registers the shared Qt test environment while statics are initialised, before the tests run,
 * and holds the longer parts of the recording doubles. BoundHost makes its own doubles the
 * browser's host for as long as it lives.
 */
#include "tests/cmswindow/CmsWindowTestEnv.h"

#include <gtest/gtest.h>

#include "app/ui/UiRuntime.h"

namespace cmswtest {

// The sanitized build of these tests writes its pictures apart.
[[maybe_unused]] ::testing::Environment* const g_env =
    testsupport::AddQtTestEnvironment({.name = "cmswindow_tests", .samples = UI_SAMPLE_DIR});

bool RecordingSession::IsServiceHost(const std::string& host) {
  for (const std::string& h : serviceHosts)
    if (h == host) return true;
  return false;
}

void RecordingPeers::OpenGroupChat(const std::vector<std::string>& jids) {
  std::string all;
  for (const std::string& jid : jids) all += (all.empty() ? "" : ";") + jid;
  events.push_back("group " + all);
}

BoundHost::BoundHost() { SetCmsHost(&session, &peers); }
// Unbinds before the members are destroyed, so no pointer to them stays behind.
BoundHost::~BoundHost() { SetCmsHost(nullptr, nullptr); }

bool PumpUntil(const std::function<bool()>& pred, unsigned timeoutMs) {
  return PumpUiUntil(pred, timeoutMs);
}

}  // namespace cmswtest
