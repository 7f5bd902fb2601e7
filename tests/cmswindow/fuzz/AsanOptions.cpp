// The sanitizer build of the browser tests: Qt and the font libraries keep
// memory until exit, so leak checking is off; everything else stays on.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
