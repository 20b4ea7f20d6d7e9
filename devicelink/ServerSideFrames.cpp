/*
 * Lets the X server show each frame of the label's movie, once the label's window is exposed, as
 * the window's background pixmap. The constructor hooks both Qt's native X events and the label's
 * events, and connects frame changes to OnFrame. OnFrame attaches on a frame change once the
 * window is exposed. Show then reuses or composes the frame's pixmap and makes it the background.
 * Every request's sequence number goes into a small ring, so the native filter can pick out the
 * server's refusals of them. Any refusal except a stale-window one gives up for good. Resizes and
 * palette changes drop the cached pixmaps, and a new window id detaches.
 */
#include "ServerSideFrames.h"

#include "Log.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QStyle>
#include <QWindow>
#include <QX11Info>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// Deleter for xcb replies, which the library allocates with malloc and leaves to the caller to
// free.
struct ReplyFree {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, ReplyFree>;

// X protocol error codes for a window or drawable the server does not know; TakeError uses them to
// tell refusals meant for a replaced window.
constexpr uint8_t kBadWindow = 3;
constexpr uint8_t kBadDrawable = 9;

// Whether the server takes a QImage::Format_RGB32 picture as it lies in
// memory for a window of this depth and visual: 32 bits a pixel, the low
// byte first, red, green and blue in the usual places.
bool FormatFits(const xcb_setup_t* setup, uint8_t depth, xcb_visualid_t visual)
{
    // Only 24- and 32-bit depths whose images are least significant byte first can take the 4-byte
    // little-endian pixels of Format_RGB32 unchanged.
    if ((depth != 24 && depth != 32) || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    // The depth must also have a pixmap format of 32 bits per pixel, or put_image would expect
    // rows laid out differently from the QImage.
    bool pixelFits = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        pixelFits = pixelFits || (f.data->depth == depth && f.data->bits_per_pixel == 32);
    if (!pixelFits)
        return false;
    // Every screen's depths are searched for the window's visual; the first match decides, and its
    // depth and masks must agree with 0xRRGGBB.
    for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s)) {
        for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d)) {
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
                if (v.data->visual_id == visual)
                    return d.data->depth == depth && v.data->red_mask == 0xff0000u && v.data->green_mask == 0xff00u &&
                           v.data->blue_mask == 0xffu;
            }
        }
    }
    // The visual is on no screen.
    return false;
}

}  // namespace

ServerSideFrames::ServerSideFrames(QLabel* label)
    : QObject(label)
    , m_label(label)
{
    // Without X or a movie nothing is hooked; m_givenUp keeps any later attach from being tried.
    if (!QX11Info::isPlatformX11() || !label->movie()) {
        m_givenUp = true;
        return;
    }
    m_connection = QX11Info::connection();
    if (!m_connection || xcb_connection_has_error(m_connection)) {
        GiveUp("no connection to the X server");
        return;
    }
    // The native filter sees every X error of the application; Ours narrows them to requests sent
    // here.
    QCoreApplication::instance()->installNativeEventFilter(this);
    label->installEventFilter(this);
    // Attaching waits for a frame change, since the window may not be exposed yet when the label
    // is built.
    connect(label->movie(), &QMovie::frameChanged, this, &ServerSideFrames::OnFrame);
}

ServerSideFrames::~ServerSideFrames()
{
    // Without the application its connection, and what was made on it, are gone.
    if (!m_connection || !QCoreApplication::instance())
        return;
    // The filter is removed first so no error arrives at a half-destroyed object.
    QCoreApplication::instance()->removeNativeEventFilter(this);
    // The label is being destroyed: only the server's side is let go. The
    // window may be gone already; the pixmaps and the GC are the station's.
    DropFrames();
    // The GC is freed without Sent: no refusal can be acted on any more.
    if (m_gc)
        xcb_free_gc(m_connection, m_gc);
    xcb_flush(m_connection);
}

bool ServerSideFrames::nativeEventFilter(const QByteArray& eventType, void* message, long* /*result*/)
{
    // Errors arrive as generic events whose response_type is 0; every other event goes on to Qt
    // untouched.
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if (event->response_type != 0)
        return false;
    const auto* error = static_cast<const xcb_generic_error_t*>(message);
    // Returning true swallows the error, so Qt does not report a refusal that is handled here.
    if (!Ours(error->full_sequence))
        return false;
    TakeError(error->error_code, error->resource_id);
    return true;
}

bool ServerSideFrames::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_label) {
        switch (event->type()) {
        // The old id is dead: Detach drops the pixmaps and GC and lets Qt paint, and a later frame
        // change attaches to the new window once it is exposed.
        case QEvent::WinIdChange:
            // A window made anew: the server draws again once it showed it.
            Detach();
            break;
        case QEvent::PaletteChange:
        case QEvent::Resize:
            // Cached pixmaps were composed at the old size or over the old background, so all go
            // and the current frame is composed anew.
            if (Drawing()) {
                DropFrames();
                Show(m_label->movie()->currentFrameNumber());
            }
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ServerSideFrames::OnFrame(int frame)
{
    // After giving up nothing is tried again; an attach that fails only because the window is not
    // exposed yet leaves Qt painting, and the next frame retries.
    if (m_givenUp || (!Drawing() && !Attach()))
        return;
    Show(frame);
}

bool ServerSideFrames::Attach()
{
    const QWindow* window = m_label->windowHandle();
    // Exposed: the server has the window, though Qt made it on another connection.
    if (!window || !window->isExposed() || !m_label->isVisible() || !m_label->internalWinId())
        return false;
    const auto id = static_cast<xcb_window_t>(m_label->internalWinId());
    // Both requests go out before either reply is awaited, so one round trip serves both.
    const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(m_connection, id);
    const xcb_get_window_attributes_cookie_t attributesCookie = xcb_get_window_attributes(m_connection, id);
    // A refusal comes with the reply, not among Qt's events.
    xcb_generic_error_t* geometryError = nullptr;
    xcb_generic_error_t* attributesError = nullptr;
    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_connection, geometryCookie, &geometryError));
    const Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(m_connection, attributesCookie, &attributesError));
    // Only the missing reply is taken as a refusal; the error details are just freed.
    std::free(geometryError);
    std::free(attributesError);
    if (!geometry || !attributes) {
        GiveUp("the X server does not know the label's window");
        return false;
    }
    if (!FormatFits(xcb_get_setup(m_connection), geometry->depth, attributes->visual)) {
        GiveUp("the window's pixel format is not one the station composes");
        return false;
    }
    m_window = id;
    m_depth = geometry->depth;
    // The GC is made on the window so it has the window's depth, the same as the pixmaps put_image
    // draws into.
    m_gc = xcb_generate_id(m_connection);
    // Recorded so that a refusal of the GC reaches GiveUp through the native filter.
    Sent(xcb_create_gc(m_connection, m_gc, m_window, 0, nullptr).sequence);
    // What Qt would paint is what the server shows: Qt paints no more frames.
    m_label->setUpdatesEnabled(false);
    return true;
}

void ServerSideFrames::Detach()
{
    // Does nothing unless attached, so calling it again or before any Attach changes nothing.
    if (!Drawing())
        return;
    DropFrames();
    if (m_connection && m_gc)
        Sent(xcb_free_gc(m_connection, m_gc).sequence);
    m_gc = 0;
    m_window = 0;
    m_label->setUpdatesEnabled(true);
}

void ServerSideFrames::GiveUp(const char* why)
{
    LogPrint(LOG_GENERAL, "ServerSideFrames: the label paints its frames itself: %s", why);
    // Detach runs before the flag is set, and m_givenUp is never cleared again.
    Detach();
    m_givenUp = true;
}

bool ServerSideFrames::Show(int frame)
{
    if (frame < 0)
        return false;
    // The cache grows to hold this index, new slots 0; frame 5 on an empty cache makes it six
    // long.
    if (frame >= m_frames.size())
        m_frames.resize(frame + 1);
    const uint32_t pixmap = m_frames[frame] ? m_frames[frame] : Compose();
    if (!pixmap)
        return false;
    m_frames[frame] = pixmap;
    m_shown = pixmap;
    const uint32_t background = m_shown;
    // With the pixmap as background and the whole area cleared (width and height 0 reach the
    // window's edges), the server paints the frame, and repaints it on later exposures without Qt.
    Sent(xcb_change_window_attributes(m_connection, m_window, XCB_CW_BACK_PIXMAP, &background).sequence);
    Sent(xcb_clear_area(m_connection, 0, m_window, 0, 0, 0, 0).sequence);
    // Flushes the requests at once without waiting for any reply.
    xcb_flush(m_connection);
    return true;
}

uint32_t ServerSideFrames::Compose()
{
    // The image is in device pixels, e.g. 400×200 for a 200×100 label at ratio 2, while the
    // painter works in the label's logical coordinates.
    const qreal ratio = m_label->devicePixelRatioF();
    QImage image(m_label->size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    {
        // As QLabel paints a movie's frame over its filled background.
        QPainter painter(&image);
        painter.fillRect(m_label->rect(), m_label->palette().brush(m_label->backgroundRole()));
        const int margin = m_label->margin();
        const QRect contents = m_label->contentsRect().adjusted(margin, margin, -margin, -margin);
        const int align = QStyle::visualAlignment(m_label->layoutDirection(), m_label->alignment());
        m_label->style()->drawItemPixmap(&painter, contents, align, m_label->movie()->currentPixmap());
    }
    const uint32_t bytes = uint32_t(image.sizeInBytes());
    // The maximum request length counts 4-byte units and 24 bytes cover put_image's header; at
    // 65535 units a 400×200 frame's 320000 bytes exceed 262140 and it gives up.
    if (image.isNull() || bytes + 24 > xcb_get_maximum_request_length(m_connection) * 4) {
        GiveUp("a frame does not fit one request");
        return 0;
    }
    const uint32_t pixmap = xcb_generate_id(m_connection);
    Sent(xcb_create_pixmap(m_connection, m_depth, pixmap, m_window, uint16_t(image.width()),
                           uint16_t(image.height())).sequence);
    // Z_PIXMAP at the window's depth sends the rows as they lie in memory, which FormatFits
    // checked the server takes; no left pad, origin 0,0.
    Sent(xcb_put_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, m_gc, uint16_t(image.width()),
                       uint16_t(image.height()), 0, 0, 0, m_depth, bytes, image.constBits()).sequence);
    return pixmap;
}

void ServerSideFrames::DropFrames()
{
    for (const uint32_t pixmap : qAsConst(m_frames)) {
        if (pixmap)
            Sent(xcb_free_pixmap(m_connection, pixmap).sequence);   // the window keeps the one it shows
    }
    // With the cache empty and m_shown 0, the next Show composes every frame again.
    m_frames.clear();
    m_shown = 0;
}

void ServerSideFrames::Sent(uint32_t sequence)
{
    // A ring of 128 sequence numbers: the oldest is overwritten, so a refusal arriving after 128
    // later requests is no longer known as ours.
    m_sent[m_nextSent] = sequence;
    m_nextSent = (m_nextSent + 1) % m_sent.size();
}

bool ServerSideFrames::Ours(uint32_t sequence) const
{
    return std::find(m_sent.begin(), m_sent.end(), sequence) != m_sent.end();
}

void ServerSideFrames::TakeError(uint8_t code, uint32_t resource)
{
    // A window that Qt has made anew meanwhile refuses what was sent for it.
    const bool oldWindow = (code == kBadWindow || code == kBadDrawable) && resource != m_window;
    if (!oldWindow && !m_givenUp)
        GiveUp("the X server refused a frame");
}
