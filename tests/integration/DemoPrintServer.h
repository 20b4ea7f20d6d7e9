#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <memory>

// The demo's print server (scripts/demo/print-server.sh) on an application
// folder, started and stopped as run.sh does: the script is the server's
// process, and SIGTERM ends it. It ends with the test, also one that crashes.
class DemoPrintServer {
public:
    explicit DemoPrintServer(const QString& appDir);
    ~DemoPrintServer();
    DemoPrintServer(const DemoPrintServer&) = delete;
    DemoPrintServer& operator=(const DemoPrintServer&) = delete;

    // Returns once the script said its queue takes jobs.
    bool Start(QString* error);
    // SIGTERM, as run.sh sends it when the station closes; true once the server
    // ended of itself with exit code 0.
    bool Stop(QString* error);
    bool Running() const;

    // The print client of a program started with env reaches this server only.
    void PointAt(QProcessEnvironment* env) const;
    // The socket the print client reaches the server at.
    QString Socket() const;
    // Where each printed label lands as a PDF file.
    QString LabelFolder() const;
    // What the script and the server wrote, for a failed check.
    QString Output() const;

private:
    QString m_appDir;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_output;
};
