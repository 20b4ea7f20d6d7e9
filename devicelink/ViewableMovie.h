#pragma once

#include <QObject>
#include <QPointer>

class QLabel;
class QWindow;

// Runs a label's movie only while it can be seen. A running movie wakes the
// GUI thread at every frame, also while nobody sees it: while the label's
// window is minimised, unmapped or hidden, or the label hidden, the movie
// rests (paused, its timer stopped) and goes on from its frame once the label
// is on the screen again. A child of the label.
class ViewableMovie : public QObject {
    Q_OBJECT

public:
    explicit ViewableMovie(QLabel* label);

    // Whether the movie is to run whenever the label can be seen; false stops it.
    void SetWanted(bool wanted);
    // The label on the screen: shown, in a window that is neither minimised
    // nor unmapped.
    bool Viewable() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void WatchWindow();
    // hidden: the label is being hidden (its visibility may not say so yet).
    void Apply(bool hidden = false);

    QLabel* m_label;
    QPointer<QWidget> m_top;      // the label's top-level widget, whose state tells a minimise
    QPointer<QWindow> m_window;   // its window, whose exposure tells a map and an unmap
    bool m_wanted = false;
};
