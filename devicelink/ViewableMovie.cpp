#include "ViewableMovie.h"

#include <QEvent>
#include <QLabel>
#include <QMovie>
#include <QWindow>

ViewableMovie::ViewableMovie(QLabel* label)
    : QObject(label)
    , m_label(label)
{
    // A hide of the window reaches the label as a hide event; a minimise the
    // window's state and, not always, the label; an unmap by another client
    // only the window's exposure.
    label->installEventFilter(this);
    WatchWindow();
}

void ViewableMovie::SetWanted(bool wanted)
{
    m_wanted = wanted;
    Apply();
}

bool ViewableMovie::Viewable() const
{
    const QWidget* top = m_label->window();
    const QWindow* window = top->windowHandle();
    return m_label->isVisible() && !top->isMinimized() && window && window->isExposed();
}

bool ViewableMovie::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == m_label && (type == QEvent::Show || type == QEvent::Hide))
        Apply(type == QEvent::Hide);
    else if ((watched == m_top && type == QEvent::WindowStateChange) || (watched == m_window && type == QEvent::Expose))
        Apply();
    return QObject::eventFilter(watched, event);
}

void ViewableMovie::WatchWindow()
{
    // The label may have gone to another window, or its window been made anew.
    QWidget* top = m_label->window();
    if (top != m_top) {
        if (m_top && m_top != m_label)
            m_top->removeEventFilter(this);
        m_top = top;
        if (top != m_label)
            top->installEventFilter(this);
    }
    QWindow* window = top->windowHandle();
    if (window != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window;
        if (m_window)
            m_window->installEventFilter(this);
    }
}

void ViewableMovie::Apply(bool hidden)
{
    QMovie* movie = m_label->movie();
    if (!movie)
        return;
    WatchWindow();
    if (!m_wanted) {
        movie->stop();
        return;
    }
    const bool run = !hidden && Viewable();
    if (movie->state() == QMovie::NotRunning) {
        if (run)
            movie->start();
    } else {
        movie->setPaused(!run);
    }
}
