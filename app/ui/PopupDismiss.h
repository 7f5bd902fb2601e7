// A picker window dropped below its button (the emoticons, the avatars)
// goes away as a popup menu does: on a mouse press anywhere outside it, on
// Escape, and when the program loses the activation. The press outside
// still reaches what it was meant for; Escape is the picker's alone (the
// window below does not close). Nothing happens while the picker is hidden.
#pragma once

#include <functional>

class CWnd;

namespace ui {

// hide: how the picker hides itself (as when it loses the focus). The
// watcher lives as long as the picker's window.
void DismissLikeAPopup(CWnd& picker, std::function<void()> hide);

}  // namespace ui
