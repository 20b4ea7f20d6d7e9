/*
 * Runs the demo print-server script as a child process and collects its merged output in m_output.
 * Start launches the script on the application folder and polls until the output holds the ready
 * line, the deadline passes or the process exits. Stop sends SIGTERM and requires a normal exit
 * with code 0. The destructor terminates the process and then kills one that is still running.
 * Socket, client configuration and label paths all derive from the application folder, and Output
 * adds the tail of the server's error log.
 */
#include "DemoPrintServer.h"

#include <QDeadlineTimer>
#include <QFile>

#include <sys/prctl.h>

#include <csignal>

namespace {

constexpr int kStartMs = 90000;   // the script waits up to 30 s for the server, then adds the queue
constexpr int kStopMs = 30000;

// The script execs the server, which keeps this: the server ends with the test.
class EndsWithTest : public QProcess {
protected:
    // Runs in the forked child before exec, so the parent-death signal carries over to the script
    // and to the server it execs.
    void setupChildProcess() override { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }
};

}  // namespace

DemoPrintServer::DemoPrintServer(const QString& appDir) : m_appDir(appDir) {}

DemoPrintServer::~DemoPrintServer()
{
    if (!Running())
        return;
    m_process->terminate();
    if (!m_process->waitForFinished(kStopMs)) {
        m_process->kill();
        // Gives SIGKILL up to kStopMs to take effect before the QProcess is destroyed.
        m_process->waitForFinished(kStopMs);
    }
}

bool DemoPrintServer::Start(QString* error)
{
    m_process = std::make_unique<EndsWithTest>();
    // Merged, so the ready line is found whether the script writes it to stdout or stderr.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->start(qEnvironmentVariable("STATION_SOURCE_DIR") + "/scripts/demo/print-server.sh", {m_appDir});
    const QDeadlineTimer deadline(kStartMs);
    while (!m_output.contains("print-server: ready") && !deadline.hasExpired()
           && m_process->state() != QProcess::NotRunning) {
        // Polls in 100 ms steps; readAll runs after every wait, also one that timed out.
        m_process->waitForReadyRead(100);
        m_output += m_process->readAll();
    }
    // Checked again because the loop also ends on the deadline or on the script's exit.
    if (m_output.contains("print-server: ready"))
        return true;
    *error = "the demo's print server did not get ready:\n" + Output();
    return false;
}

bool DemoPrintServer::Stop(QString* error)
{
    if (!Running()) {
        *error = "the demo's print server was not running:\n" + Output();
        return false;
    }
    m_process->terminate();
    if (!m_process->waitForFinished(kStopMs)) {
        *error = "the demo's print server did not end after SIGTERM";
        return false;
    }
    // Reads what the process wrote before ending, so a failure message holds its last lines.
    m_output += m_process->readAll();
    // A crash exit fails even when its exit code reads 0.
    if (m_process->exitStatus() != QProcess::NormalExit || m_process->exitCode() != 0) {
        *error = QString("the demo's print server ended with status %1:\n").arg(m_process->exitCode()) + Output();
        return false;
    }
    return true;
}

bool DemoPrintServer::Running() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

void DemoPrintServer::PointAt(QProcessEnvironment* env) const
{
    env->insert("CUPS_SERVER", Socket());
    env->insert("CUPS_SERVERROOT", m_appDir + "/print-server/client");
    // Without these, a default destination from the test's own environment could be picked.
    env->remove("LPDEST");
    env->remove("PRINTER");
}

QString DemoPrintServer::Socket() const
{
    return m_appDir + "/print-server/run/cups.sock";
}

QString DemoPrintServer::LabelFolder() const
{
    return m_appDir + "/printed-labels";
}

QString DemoPrintServer::Output() const
{
    QString text = QString::fromLocal8Bit(m_output);
    QFile log(m_appDir + "/print-server/log/error_log");
    if (log.open(QIODevice::ReadOnly))
        text += "\n--- error_log ---\n" + QString::fromLocal8Bit(log.readAll().right(6000));
    return text;
}
