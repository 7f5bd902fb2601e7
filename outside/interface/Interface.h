// The start-up library: Startup reads the interface settings file of the
// skin before the main window is made, Cleanup forgets them after it ends.
// Nothing in the program depends on an effect of either call. Both run on
// the program's main thread.
#pragma once

// Reads the settings file (a GBK/UTF-8 path); 1 when it was read, 0 when it
// is missing or unreadable (the defaults stay).
int Startup(const char* interfaceIniPath);
// Forgets what Startup read. Safe without a Startup.
void Cleanup();
// The settings file Startup read ("" when none) (tests).
const char* InterfaceSettingsPath();
