#pragma once

#include "ScopedEnv.h"

#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A print server of the test's own: cupsd with its configuration, spool, state,
// cache and logs in a temporary folder, reached only through a socket there,
// with a PDF queue (Debian's cups-pdf driver) whose output lands in the same
// folder. While it lives the print client looks only there (CUPS_SERVER) and
// reads no lpoptions or client configuration of the machine or the user.
//
// cups-pdf reads its settings only from /etc/cups/cups-pdf.conf; the server runs
// in a mount namespace of its own in which that file is the test's. Where no
// namespace can be made (a container without the right), the queue prints to a
// file instead and the test turns the PostScript into a PDF as cups-pdf would.
// Nothing of the system's print service is read, changed or started.
class PrivatePrintServer {
public:
    PrivatePrintServer();
    ~PrivatePrintServer();
    PrivatePrintServer(const PrivatePrintServer&) = delete;
    PrivatePrintServer& operator=(const PrivatePrintServer&) = delete;

    // Why no server can run here (not root, a program missing); empty when one can.
    static QString Unavailable();

    // Starts cupsd and returns once it answers.
    bool Start(QString* error);
    void Stop();
    // Adds the PDF queue, accepting and enabled, and makes it the default.
    bool AddDefaultQueue(const QString& name, QString* error);
    // Adds a second queue of the same driver, printing nowhere.
    bool AddQueue(const QString& name, QString* error);
    // A choice of default printer over the server's: the user's own
    // (~/.cups/lpoptions) or the machine's (lpoptions in the client's settings
    // folder), as a "Default" line naming queue.
    enum class Lpoptions { User, System };
    bool SetDefault(Lpoptions file, const QString& queue);
    // Removes both choices.
    void ClearDefaults();
    // How many jobs the queue has completed.
    int CompletedJobs(const QString& queue) const;
    // Runs one of the print system's programs (lpadmin, cupsreject, ...) against the server.
    bool Admin(const QString& program, const QStringList& args, QString* error);
    // Waits until no job is pending or printing.
    bool WaitIdle(int timeoutMs, QString* error);
    // The PDF of the job printed last, taken out of the output folder; empty when there is none.
    QString TakePrinted(QString* error);
    // A copy of the document the print server received last, as the station sent it.
    QString TakeReceived(QString* error);
    // The first page of a PDF rendered at dpi, grey; sharp: without smoothing of edges.
    static QImage RenderPage(const QString& pdf, int dpi, QString* error, bool sharp = false);

    // Whether the queue's output folder holds nothing.
    bool OutputEmpty() const;
    QString Socket() const;
    bool UsesCupsPdf() const { return m_cupsPdf; }
    // The end of cupsd's log, for a failed check.
    QString LogTail() const;

private:
    QString Path(const QString& relative) const;
    bool WriteConfiguration(QString* error);
    static bool CanUseMountNamespace(const QString& conf);

    QTemporaryDir m_dir;
    bool m_cupsPdf = false;
    int m_taken = 0;
    std::unique_ptr<QProcess> m_cupsd;
    ScopedEnv m_server;
    ScopedEnv m_serverRoot;
    ScopedEnv m_home;
    ScopedEnv m_lpdest;
    ScopedEnv m_printer;
};
