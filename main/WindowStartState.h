#pragma once

class QWidget;

// The state an X window manager gives a top-level window when it is mapped
// (the ICCCM start state in its WM_HINTS). A minimise through Qt writes
// IconicState there and nothing writes it back when the window manager
// restores the window; withdrawn and mapped again (after a log-out), the
// window would come up minimised.
class WindowStartState {
public:
    // Writes NormalState into the WM_HINTS of window, which must be
    // withdrawn (hidden); the other hints stay. Returns once the X server has
    // taken the change, so that a map that follows sees it. False when the
    // station does not run on X or the server refused the change.
    static bool SetNormal(const QWidget& window);
};
