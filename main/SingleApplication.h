#pragma once

#include <QApplication>
#include <QString>

class QLocalServer;
class QLocalSocket;
class QSharedMemory;

// The application object. It keeps the station to one running instance per
// instance key: a one-byte shared-memory segment marks the running instance, a
// local server of the same name lets a later start knock. A later start ends
// inside the constructor with exit code 0 while an instance runs; a segment or
// socket left behind by a crashed instance does not count.
//
// An instance on its way out marks the segment's byte "closing" and lets the
// key go once its window is gone, before it waits for its print helpers. A
// later start that meets a closing instance waits for the key (kClosingWaitMs
// at most) and then runs; when the wait runs out it tells the operator why
// (a box, and a line on stderr) and ends with exit code 1.
class SingleApplication : public QApplication {
    Q_OBJECT
public:
    // How long a later start waits for a closing instance to let the key go.
    static constexpr int kClosingWaitMs = 30000;

    // Returns only in the instance that goes on running.
    SingleApplication(int& argc, char** argv);
    ~SingleApplication() override;

    // The station's close has begun: a later start waits for the key.
    void MarkClosing();
    // The station's window is gone: the key goes to whichever start comes next.
    void ReleaseInstance();

    // organization + application with every character outside [\w\-. ] removed.
    static QString InstanceKey(const QString& organization, const QString& application);
    // Removes the key's segment when no live process is attached to it.
    static void ReleaseAbandonedSegment(const QString& key);

signals:
    // Another start knocked (and has ended).
    void showUp();

private slots:
    void slotConnectionEstablished();

private:
    enum class Holder { Running, Closing, Gone };

    bool CreateSegment();
    bool WaitForClosingInstance();
    Holder KeyHolder() const;
    void ListenForLaterStarts();
    [[noreturn]] void LeaveToRunningInstance();
    [[noreturn]] void GiveUpOnClosingInstance();

    QString m_key;
    QSharedMemory* m_sharedMemory = nullptr;
    QLocalServer* m_localServer = nullptr;
    QLocalSocket* m_localSocket = nullptr;
};
