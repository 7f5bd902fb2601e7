// The embedded controls in the gallery: attachment tiles at 0, 50 and 100 %
// of a transfer and an animated emoticon, created through the control
// factory from the program folder's registration as the program creates
// them, animated on the host's 10 ms clock.
#pragma once

#include <memory>

#include "app/ui/Wnd.h"

// A child window of parent over rect; it owns its controls.
std::unique_ptr<CWnd> CreateControlsPage(CWnd* parent, const CRect& rect);
