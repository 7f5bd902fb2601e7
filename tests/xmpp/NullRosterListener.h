// The XMPP tests' doubles live in the support library (tests/support/xmpp).
#pragma once

#include "tests/support/xmpp/NullRosterListener.h"
