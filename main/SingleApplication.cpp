#include "SingleApplication.h"

#include "ModalHook.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSharedMemory>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace {
constexpr int kKnockWaitMs = 100;
constexpr int kCreateAttempts = 4;
// How often a start waiting for a closing instance looks at the key again.
constexpr int kClosingPollMs = 50;
// The segment's one byte: what the instance holding the key is doing.
constexpr char kRunning = 'R';
constexpr char kClosing = 'C';
}

SingleApplication::SingleApplication(int& argc, char** argv)
    : QApplication(argc, argv)
    , m_key(InstanceKey(organizationName(), applicationName()))
{
    m_sharedMemory = new QSharedMemory(m_key);
    if (CreateSegment()
        || (m_sharedMemory->error() == QSharedMemory::AlreadyExists && WaitForClosingInstance())) {
        ListenForLaterStarts();
        return;
    }
    // No instance is known to run: go on without the guard rather than refuse to start.
    fprintf(stderr, "SingleApplication: no single-instance guard (%s)\n",
            qPrintable(m_sharedMemory->errorString()));
    delete m_sharedMemory;
    m_sharedMemory = nullptr;
}

SingleApplication::~SingleApplication()
{
    ReleaseInstance();
}

// One byte, written by the holder alone and read whole by a later start: no
// lock is needed between them.
void SingleApplication::MarkClosing()
{
    if (m_sharedMemory && m_sharedMemory->isAttached())
        *static_cast<volatile char*>(m_sharedMemory->data()) = kClosing;
}

// The server goes first: closing it removes the socket file at its path, which
// a start that took the segment would by then have listening there.
void SingleApplication::ReleaseInstance()
{
    if (m_localServer)
        m_localServer->close();
    delete m_sharedMemory;   // detaches; the last one out removes the segment
    m_sharedMemory = nullptr;
}

QString SingleApplication::InstanceKey(const QString& organization, const QString& application)
{
    static const QRegularExpression kOutside(QStringLiteral("[^\\w\\-. ]"),
                                             QRegularExpression::UseUnicodePropertiesOption);
    return QString(organization + application).remove(kOutside);
}

// A segment outlives an instance that crashed, but the kernel drops the dead
// process's attachment. Attaching and detaching removes a segment that nobody
// else is attached to; a running instance stays attached, so its segment stays.
void SingleApplication::ReleaseAbandonedSegment(const QString& key)
{
    QSharedMemory probe(key);
    if (probe.attach(QSharedMemory::ReadOnly))
        probe.detach();
}

// A killed instance leaves its segment behind, keyed by the inode of a key file.
// When that file went with its folder, the segment is only met when ours cannot
// be created: a new key file may have been given the old inode. Once the key file
// exists, an abandoned segment can be released and ours created in its place.
bool SingleApplication::CreateSegment()
{
    // Releasing removes the key file too, and the next one may meet another
    // abandoned segment: a few tries, while a live instance fails them all.
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        if (m_sharedMemory->create(1)) {
            *static_cast<volatile char*>(m_sharedMemory->data()) = kRunning;
            return true;
        }
        if (m_sharedMemory->error() != QSharedMemory::AlreadyExists)
            return false;
        ReleaseAbandonedSegment(m_key);
    }
    return false;
}

// Another instance holds the key. One that is closing lets it go once its
// window is gone: wait for that, then take it. One that runs turns this start
// away. False when the key can be neither taken nor read.
bool SingleApplication::WaitForClosingInstance()
{
    QElapsedTimer waited;
    waited.start();
    bool told = false;
    for (;;) {
        switch (KeyHolder()) {
        case Holder::Running:
            LeaveToRunningInstance();
        case Holder::Gone:
            if (CreateSegment())
                return true;
            if (m_sharedMemory->error() != QSharedMemory::AlreadyExists)
                return false;
            break;   // another start took it first
        case Holder::Closing:
            if (!told)
                fprintf(stderr, "SingleApplication: the station that ran before is closing; this start waits for it\n");
            told = true;
            break;
        }
        if (waited.elapsed() > kClosingWaitMs)
            GiveUpOnClosingInstance();
        QThread::msleep(kClosingPollMs);
    }
}

// A segment that exists but cannot be read counts as a running instance's, as
// it did before instances could close.
SingleApplication::Holder SingleApplication::KeyHolder() const
{
    QSharedMemory probe(m_key);
    if (!probe.attach(QSharedMemory::ReadOnly))
        return probe.error() == QSharedMemory::NotFound ? Holder::Gone : Holder::Running;
    const char state = *static_cast<const volatile char*>(probe.constData());
    probe.detach();
    return state == kClosing ? Holder::Closing : Holder::Running;
}

[[noreturn]] void SingleApplication::GiveUpOnClosingInstance()
{
    const QString why = QString("The station that ran before is still closing after %1 s, so it cannot be started "
                                "now. Start it again once the earlier one has ended.")
                            .arg(kClosingWaitMs / 1000);
    fprintf(stderr, "SingleApplication: %s\n", qPrintable(why));
    QMessageBox box(QMessageBox::Warning, "Station", why, QMessageBox::Ok);
    ModalHook::Exec(&box);
    delete m_sharedMemory;
    m_sharedMemory = nullptr;
    ::exit(1);
}

void SingleApplication::ListenForLaterStarts()
{
    m_localServer = new QLocalServer(this);
    QLocalServer::removeServer(m_key);   // a socket file left by a crashed instance
    if (!m_localServer->listen(m_key))
        fprintf(stderr, "SingleApplication: cannot listen on %s (%s)\n", qPrintable(m_key),
                qPrintable(m_localServer->errorString()));
    connect(m_localServer, &QLocalServer::newConnection, this, &SingleApplication::slotConnectionEstablished);
}

// The segment is attached by a live instance: knock (it may not answer, e.g.
// while it starts) and end this process either way.
void SingleApplication::LeaveToRunningInstance()
{
    m_localSocket = new QLocalSocket(this);
    m_localSocket->connectToServer(m_key, QIODevice::ReadWrite);
    m_localSocket->waitForConnected(kKnockWaitMs);
    delete m_localSocket;
    m_localSocket = nullptr;
    delete m_sharedMemory;
    m_sharedMemory = nullptr;
    ::exit(0);
}

void SingleApplication::slotConnectionEstablished()
{
    while (QLocalSocket* socket = m_localServer->nextPendingConnection()) {
        socket->close();
        delete socket;
        emit showUp();
    }
}
