#pragma once

#include <QRect>

#include <cstdint>
#include <string>
#include <vector>

struct xcb_connection_t;
struct xcb_screen_t;

// A connection of the test's own to an X display, to see the station's
// windows as the window manager keeps them (ICCCM state, stacking order, the
// active window, place on the screen) and to ask the window manager what a
// task bar asks. Windows are X ids (QWidget::winId of a top-level widget).
class XWindowProbe {
public:
    enum WmStateValue : int {
        STATE_NONE = -1,   // no WM_STATE: not managed (withdrawn)
        STATE_WITHDRAWN = 0,
        STATE_NORMAL = 1,
        STATE_ICONIC = 3,
    };

    explicit XWindowProbe(const std::string& display);
    ~XWindowProbe();
    XWindowProbe(const XWindowProbe&) = delete;
    XWindowProbe& operator=(const XWindowProbe&) = delete;

    bool Connected() const;
    uint32_t Root() const;
    uint32_t Atom(const char* name);
    // The 32-bit items of a property (CARDINAL, WINDOW, ATOM, WM_STATE...);
    // empty when it is not set.
    std::vector<uint32_t> Property(uint32_t window, const char* name);

    bool WindowManagerRunning();
    int WmState(uint32_t window);
    // Managed windows, bottom to top.
    std::vector<uint32_t> Stacking();
    uint32_t ActiveWindow();
    // Place and size on the screen; empty when the window is gone.
    QRect Geometry(uint32_t window);

    // Returns once the window manager has handled everything the server gave
    // it before (it answers a frame-extents request for a window of the
    // probe's own); false when it did not answer within timeoutMs.
    bool SyncWithWindowManager(int timeoutMs);
    // Asks the window manager to bring window up, as a task bar button does.
    void RequestActivation(uint32_t window);
    // Asks the window manager to iconify window (the ICCCM change-state
    // request), as a click on the active window's task bar entry or "show
    // desktop" has it do: the window manager minimises, not the program.
    void RequestIconify(uint32_t window);
    // A dock window along the screen's bottom edge, height pixels high, that the
    // window manager keeps free of other windows; it lives as long as this probe.
    void AddTaskBar(int screenWidth, int screenHeight, int height);

private:
    // A client message about window to the window manager (through the root
    // window); first is its first data item, the second is the current time.
    void SendToWindowManager(uint32_t window, const char* message, uint32_t first);
    void SetCardinals(uint32_t window, const char* property, const char* type, const std::vector<uint32_t>& values);

    xcb_connection_t* m_connection = nullptr;
    xcb_screen_t* m_screen = nullptr;
    uint32_t m_syncWindow = 0;   // never mapped
};
