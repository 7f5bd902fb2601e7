// Threads and the re-entrant lock live in the platform library, under both
// the core library and the HTTP layer; this header keeps the old include.
#pragma once

#include "platform/Thread.h"
