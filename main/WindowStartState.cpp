#include "WindowStartState.h"

#include <QWidget>
#include <QX11Info>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// WM_HINTS (ICCCM 4.1.2.4): nine 32-bit fields; the start state is the third,
// valid when the flags (the first) hold StateHint.
constexpr int kHintFields = 9;
constexpr int kFlags = 0;
constexpr int kInitialState = 2;
constexpr uint32_t kStateHint = 1u << 1;
constexpr uint32_t kNormalState = 1;

}  // namespace

bool WindowStartState::SetNormal(const QWidget& window)
{
    if (!QX11Info::isPlatformX11() || !window.internalWinId())
        return false;
    // The application's connection: the server that holds the window,
    // whichever display Qt was told.
    xcb_connection_t* c = QX11Info::connection();
    if (!c || xcb_connection_has_error(c))
        return false;
    const auto id = static_cast<xcb_window_t>(window.internalWinId());

    uint32_t hints[kHintFields] = {};
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(c, 0, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, kHintFields);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr)) {
        if (reply->format == 32) {
            const int items = std::min(xcb_get_property_value_length(reply) / 4, kHintFields);
            std::copy_n(static_cast<const uint32_t*>(xcb_get_property_value(reply)), items, hints);
        }
        std::free(reply);
    }
    hints[kFlags] |= kStateHint;
    hints[kInitialState] = kNormalState;
    const xcb_void_cookie_t change = xcb_change_property_checked(
        c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, kHintFields, hints);
    // The server takes the change before Qt's map, sent after it on the same
    // connection; the check waits for its answer.
    xcb_generic_error_t* error = xcb_request_check(c, change);
    std::free(error);
    return error == nullptr;
}
