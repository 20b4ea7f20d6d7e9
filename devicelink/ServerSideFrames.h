#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QVector>

#include <array>
#include <cstdint>

class QLabel;
struct xcb_connection_t;

// Lets the X server draw the frames of a label's movie. Each frame, composed
// once over the label's background as the label would paint it, is kept by
// the server as a pixmap; a frame change makes it the background of the
// label's own window, which the server then draws, on every exposure too.
// A frame so costs two requests: no paint of the widget, no flush of the
// window's backing store and no wait for the server, which a frame painted by
// Qt needs for each of them. The label must have a native window.
//
// The requests go over the application's own connection to the X server, the
// one Qt made its windows on (whichever display it was told), and the
// server's refusals of them come back among Qt's events.
//
// Until that window was shown once (the server knows it only then), on a
// platform other than X, and when the server's pixel formats do not fit or it
// refuses a request, the label paints its frames as any other. A child of the
// label.
class ServerSideFrames : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    explicit ServerSideFrames(QLabel* label);
    ~ServerSideFrames() override;

    // Qt's events from the X server, on the GUI thread: takes the refusals of
    // the requests sent here.
    bool nativeEventFilter(const QByteArray& eventType, void* message, long* result) override;

    // Whether the server draws the frames of the label's window now.
    bool Drawing() const { return m_window != 0; }
    // The pixmap of the frame last shown; 0 while the server does not draw.
    uint32_t ShownPixmap() const { return m_shown; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnFrame(int frame);
    bool Attach();
    void Detach();
    void GiveUp(const char* why);
    bool Show(int frame);
    // The movie's current frame as the label paints it, kept by the server.
    uint32_t Compose();
    void DropFrames();
    // Notes a request sent, so that its refusal is known as one of ours.
    void Sent(uint32_t sequence);
    bool Ours(uint32_t sequence) const;
    void TakeError(uint8_t code, uint32_t resource);

    QLabel* m_label;
    xcb_connection_t* m_connection = nullptr;
    bool m_givenUp = false;
    uint32_t m_window = 0;    // the label's window the frames go to; 0: the label paints
    uint8_t m_depth = 0;
    uint32_t m_gc = 0;
    uint32_t m_shown = 0;
    QVector<uint32_t> m_frames;   // by frame number; 0: not composed yet
    // The last requests sent, by sequence number: far more than the server
    // takes before it answers one, at two to four requests a frame.
    std::array<uint32_t, 128> m_sent{};
    size_t m_nextSent = 0;
};
