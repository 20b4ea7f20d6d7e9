/*
 * Opens a connection of its own to the named X display and looks at windows the way the window
 * manager sees them: properties read as 32-bit items, geometry in root coordinates, and EWMH or
 * ICCCM client messages sent through the root window. The connection and the first screen of the
 * server setup are shared by every call, and m_screen is set only when the connect succeeded,
 * which is what Connected reports. Property, Geometry, SyncWithWindowManager and AddTaskBar return
 * early when not connected. The sync window is created lazily on the first sync and reused after
 * that.
 */
#include "XWindowProbe.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace {

// Owns an xcb reply and frees it with std::free, because xcb allocates replies with malloc; a
// failed request leaves the pointer empty.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> Own(T* reply)
{
    return Reply<T>(reply, &std::free);
}

}  // namespace

XWindowProbe::XWindowProbe(const std::string& display)
{
    // xcb_connect hands back a connection object even when it fails, so success is judged by its
    // error state, not by null.
    m_connection = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(m_connection))
        return;
    m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
}

XWindowProbe::~XWindowProbe()
{
    // Closing the connection also makes the server destroy the windows this connection created, so
    // the sync window and the task bar go away with the probe.
    xcb_disconnect(m_connection);
}

bool XWindowProbe::Connected() const
{
    return m_screen != nullptr && !xcb_connection_has_error(m_connection);
}

uint32_t XWindowProbe::Root() const
{
    return m_screen ? m_screen->root : 0;
}

uint32_t XWindowProbe::Atom(const char* name)
{
    // only_if_exists is 0, so an unknown name is interned rather than coming back as
    // XCB_ATOM_NONE.
    auto reply = Own(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : uint32_t(XCB_ATOM_NONE);
}

std::vector<uint32_t> XWindowProbe::Property(uint32_t window, const char* name)
{
    if (!Connected())
        return {};
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(m_connection, 0, window, Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
    auto reply = Own(xcb_get_property_reply(m_connection, cookie, nullptr));
    if (!reply || reply->format != 32)
        return {};
    const auto* items = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return std::vector<uint32_t>(items, items + xcb_get_property_value_length(reply.get()) / 4);
}

bool XWindowProbe::WindowManagerRunning()
{
    return !Property(Root(), "_NET_SUPPORTING_WM_CHECK").empty();
}

int XWindowProbe::WmState(uint32_t window)
{
    const std::vector<uint32_t> state = Property(window, "WM_STATE");
    // The first WM_STATE item is the state itself: 1 for normal, 3 for iconic.
    return state.empty() ? STATE_NONE : int(state[0]);
}

std::vector<uint32_t> XWindowProbe::Stacking()
{
    return Property(Root(), "_NET_CLIENT_LIST_STACKING");
}

uint32_t XWindowProbe::ActiveWindow()
{
    const std::vector<uint32_t> active = Property(Root(), "_NET_ACTIVE_WINDOW");
    return active.empty() ? 0 : active[0];
}

QRect XWindowProbe::Geometry(uint32_t window)
{
    if (!Connected())
        return {};
    auto geometry = Own(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
    // Geometry is relative to the parent, which may be a window-manager frame, so the origin is
    // translated to root coordinates for the place on the screen.
    auto place = Own(xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, window, Root(), 0, 0), nullptr));
    if (!geometry || !place)
        return {};
    return QRect(place->dst_x, place->dst_y, geometry->width, geometry->height);
}

void XWindowProbe::SendToWindowManager(uint32_t window, const char* message, uint32_t first)
{
    xcb_client_message_event_t event;
    // Zeroed so that data items after the first two and the padding go out as 0.
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = Atom(message);
    event.data.data32[0] = first;
    event.data.data32[1] = XCB_CURRENT_TIME;
    // EWMH has client messages to the window manager sent to the root window with these two masks,
    // which reach a window manager that selects substructure redirect there.
    xcb_send_event(m_connection, 0, Root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(m_connection);
}

bool XWindowProbe::SyncWithWindowManager(int timeoutMs)
{
    if (!Connected())
        return false;
    if (!m_syncWindow) {
        m_syncWindow = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_syncWindow, Root(), 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, 0, nullptr);
    }
    // Asked again now and then: a window manager that is still starting drops
    // what comes before its event loop runs. Any answer will do, as each
    // request went out after everything it is to follow.
    constexpr auto kRetry = std::chrono::milliseconds(250);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Clearing the property first means an answer left over from an earlier sync cannot end this
    // one early. With timeoutMs 1000, the request goes out at most five times, at 0, 250, 500, 750
    // and 1000 ms.
    xcb_delete_property(m_connection, m_syncWindow, Atom("_NET_FRAME_EXTENTS"));
    auto nextRequest = std::chrono::steady_clock::now();
    while (Property(m_syncWindow, "_NET_FRAME_EXTENTS").empty()) {
        const auto now = std::chrono::steady_clock::now();
        if (now > end)
            return false;
        if (now >= nextRequest) {
            SendToWindowManager(m_syncWindow, "_NET_REQUEST_FRAME_EXTENTS", 0);
            nextRequest = now + kRetry;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void XWindowProbe::RequestActivation(uint32_t window)
{
    SendToWindowManager(window, "_NET_ACTIVE_WINDOW", 2);   // 2: the request comes from a pager or task bar
}

void XWindowProbe::RequestIconify(uint32_t window)
{
    // ICCCM asks for iconify through WM_CHANGE_STATE, with IconicState (3) as the first item.
    SendToWindowManager(window, "WM_CHANGE_STATE", STATE_ICONIC);
}

void XWindowProbe::SetCardinals(uint32_t window, const char* property, const char* type,
                                const std::vector<uint32_t>& values)
{
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, Atom(property), Atom(type), 32,
                        uint32_t(values.size()), values.data());
}

void XWindowProbe::AddTaskBar(int screenWidth, int screenHeight, int height)
{
    if (!Connected())
        return;
    const uint32_t bar = xcb_generate_id(m_connection);
    const uint32_t background = m_screen->black_pixel;
    // The bar sits flush with the bottom edge: a 1080-pixel screen with a 40-pixel bar puts its
    // top at y 1040.
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, bar, Root(), 0, int16_t(screenHeight - height),
                      uint16_t(screenWidth), uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      m_screen->root_visual, XCB_CW_BACK_PIXEL, &background);
    SetCardinals(bar, "_NET_WM_WINDOW_TYPE", "ATOM", {Atom("_NET_WM_WINDOW_TYPE_DOCK")});
    const uint32_t h = uint32_t(height);
    SetCardinals(bar, "_NET_WM_STRUT", "CARDINAL", {0, 0, 0, h});
    // left, right, top, bottom, then the start and end of each along its edge
    SetCardinals(bar, "_NET_WM_STRUT_PARTIAL", "CARDINAL", {0, 0, 0, h, 0, 0, 0, 0, 0, 0, 0, uint32_t(screenWidth - 1)});
    // The window is mapped only after its type and struts are set, so the window manager sees it
    // as a dock from the start.
    xcb_map_window(m_connection, bar);
    xcb_flush(m_connection);
}
