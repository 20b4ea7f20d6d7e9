/*
 * Runs a cupsd of the test's own. The constructor lays out a temporary folder and points the print
 * client's environment at it. Start writes the configuration once and launches cupsd, inside a
 * private mount namespace when the test's cups-pdf settings can be bind-mounted over the system's.
 * Later calls add queues, wait for jobs and collect what was printed or spooled. Every print
 * program runs through RunProgram and finds this server through CUPS_SERVER, which the constructor
 * sets. TakePrinted and TakeReceived share one counter, so each file they hand out has a new name.
 */
#include "PrivatePrintServer.h"

#include "PdfRaster.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QThread>

#include <sys/prctl.h>

#include <csignal>

#include <unistd.h>

namespace {

// cupsd ends with the test, even one that crashes.
class ChildOfTest : public QProcess {
protected:
    // Runs in the child after fork and before exec: PR_SET_PDEATHSIG has the kernel send SIGTERM
    // to the child when the thread of the test that started it ends.
    void setupChildProcess() override { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }
};

const char* const kSystemCupsPdfConf = "/etc/cups/cups-pdf.conf";
const char* const kCupsPdfBackend = "/usr/lib/cups/backend/cups-pdf";
const char* const kCupsPdfPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
constexpr int kStartMs = 30000;
constexpr int kProgramMs = 30000;

QString Program(const QString& name)
{
    // Only the system program folders are searched, not PATH; an empty result makes any later
    // start of that program fail.
    return QStandardPaths::findExecutable(name, {"/usr/sbin", "/usr/bin", "/sbin", "/bin"});
}

// Runs a program to its end with the given arguments (no shell).
bool RunProgram(const QString& program, const QStringList& args, QString* output, int timeoutMs = kProgramMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    // Each wait gets the full timeout, so one run can last up to twice timeoutMs; on a timeout the
    // process is killed and given 5 s to end.
    const bool ended = process.waitForStarted(timeoutMs) && process.waitForFinished(timeoutMs);
    if (!ended) {
        process.kill();
        process.waitForFinished(5000);
    }
    // Output is read even after a failure, so callers can quote it in their errors.
    if (output)
        *output = QString::fromLocal8Bit(process.readAll()).trimmed();
    // Success needs all three: the program ended in time, it was not killed by a signal, and its
    // exit code was 0.
    return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // True only when every byte was written; Truncate drops any longer earlier content.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

}  // namespace

// m_dir is declared before the environment members, so it already exists when their initialisers
// take paths from it. CUPS_SERVER names the socket, CUPS_SERVERROOT the client folder that
// SetDefault writes, and HOME the folder that holds the user's .cups/lpoptions. LPDEST and PRINTER
// are given empty values.
PrivatePrintServer::PrivatePrintServer()
    : m_server("CUPS_SERVER", m_dir.filePath("cups.sock").toUtf8()),
      m_serverRoot("CUPS_SERVERROOT", m_dir.filePath("client").toUtf8()),
      m_home("HOME", m_dir.filePath("home").toUtf8()),
      m_lpdest("LPDEST", QByteArray()),
      m_printer("PRINTER", QByteArray())
{
    // Every folder that the configuration files name is created before cupsd or cups-pdf needs it;
    // mkpath leaves existing folders alone.
    for (const char* sub : {"etc/ppd", "spool", "state", "cache", "log", "out", "pdf-spool", "client", "home"})
        QDir().mkpath(Path(sub));
    // The filters run as the print system's user, which must reach the spool.
    QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) | QFile::ReadOther | QFile::ExeOther
                                            | QFile::ReadGroup | QFile::ExeGroup);
}

PrivatePrintServer::~PrivatePrintServer()
{
    Stop();
}

QString PrivatePrintServer::Unavailable()
{
    // The checks run in order, and the first reason found is returned.
    if (::geteuid() != 0)
        return "the print server's PDF queue needs root (the cups-pdf backend runs only as root)";
    for (const char* program : {"cupsd", "lpadmin", "lpstat", "cupsreject", "pdftoppm", "gs"}) {
        if (Program(program).isEmpty())
            return QString("%1 is not installed (scripts/install-deps.sh installs it)").arg(program);
    }
    // Both AddDefaultQueue and AddQueue install this driver file, so without it no queue can be
    // made.
    if (!QFileInfo::exists(kCupsPdfPpd))
        return QString("%1 is missing (printer-driver-cups-pdf)").arg(kCupsPdfPpd);
    return QString();
}

QString PrivatePrintServer::Path(const QString& relative) const
{
    return m_dir.filePath(relative);
}

QString PrivatePrintServer::Socket() const
{
    return Path("cups.sock");
}

bool PrivatePrintServer::OutputEmpty() const
{
    // Only plain files count; TakePrinted empties the folder again by moving or deleting what it
    // takes.
    return QDir(Path("out")).entryList(QDir::Files).isEmpty();
}

bool PrivatePrintServer::CanUseMountNamespace(const QString& conf)
{
    // The bind mount needs an existing target file and the cups-pdf device needs its backend.
    // Without either of them, or without unshare, the file-printing fallback is used.
    if (!QFileInfo::exists(kSystemCupsPdfConf) || !QFileInfo::exists(kCupsPdfBackend) || Program("unshare").isEmpty())
        return false;
    // The namespace and its mount end with the probe.
    return RunProgram(Program("unshare"),
                      {"--mount", "--propagation", "private", "--", Program("mount"), "--bind", conf,
                       kSystemCupsPdfConf},
                      nullptr);
}

bool PrivatePrintServer::WriteConfiguration(QString* error)
{
    // Listen with a file path makes cupsd take only the socket in the temporary folder. With
    // ErrorPolicy abort-job a failing job is aborted rather than stopping the queue, so later jobs
    // still print. PreserveJobFiles keeps the documents in the spool for TakeReceived.
    const QByteArray cupsd = "Listen " + Socket().toUtf8()
        + "\n"
          "LogLevel debug\n"
          "MaxLogSize 0\n"
          "Browsing Off\n"
          "WebInterface No\n"
          "DefaultAuthType None\n"
          "ErrorPolicy abort-job\n"
          "PreserveJobFiles Yes\n"
          "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
          "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n</Policy>\n";
    QByteArray files;
    files += "ServerRoot " + Path("etc").toUtf8() + "\n";
    files += "RequestRoot " + Path("spool").toUtf8() + "\n";
    files += "StateDir " + Path("state").toUtf8() + "\n";
    files += "CacheDir " + Path("cache").toUtf8() + "\n";
    files += "ErrorLog " + Path("log/error_log").toUtf8() + "\n";
    files += "AccessLog " + Path("log/access_log").toUtf8() + "\n";
    files += "PageLog " + Path("log/page_log").toUtf8() + "\n";
    files += "Printcap " + Path("state/printcap").toUtf8() + "\n";
    files += "FileDevice Yes\nSystemGroup root\n";
    QByteArray cupsPdf;
    // Out and AnonDirName both name the output folder, so a job lands there whether or not
    // cups-pdf knows its user.
    cupsPdf += "Out " + Path("out").toUtf8() + "\n";
    cupsPdf += "AnonDirName " + Path("out").toUtf8() + "\n";
    cupsPdf += "Spool " + Path("pdf-spool").toUtf8() + "\n";
    cupsPdf += "Log " + Path("log").toUtf8() + "\n";
    cupsPdf += "Grp root\nLogType 3\n";
    if (!WriteFile(Path("etc/cupsd.conf"), cupsd) || !WriteFile(Path("etc/cups-files.conf"), files)
        || !WriteFile(Path("cups-pdf.conf"), cupsPdf)) {
        *error = "the print server's configuration could not be written in " + m_dir.path();
        return false;
    }
    return true;
}

bool PrivatePrintServer::Start(QString* error)
{
    if (!m_dir.isValid()) {
        *error = "no temporary folder";
        return false;
    }
    // The configuration is written and the namespace probed only on the first Start. Stop keeps
    // m_cupsd, so a restart reuses both.
    if (!m_cupsd && !WriteConfiguration(error))
        return false;
    if (!m_cupsd)
        m_cupsPdf = CanUseMountNamespace(Path("cups-pdf.conf"));
    // A cupsd that is still running is stopped before a new one replaces it.
    Stop();
    m_cupsd = std::make_unique<ChildOfTest>();
    // Both streams append to one file, so the output of earlier starts stays available to LogTail.
    m_cupsd->setStandardOutputFile(Path("log/cupsd.out"), QIODevice::Append);
    m_cupsd->setStandardErrorFile(Path("log/cupsd.out"), QIODevice::Append);
    // -f keeps cupsd in the foreground, so the QProcess tracks cupsd itself; -c and -s name the
    // two files that WriteConfiguration wrote.
    const QStringList cupsd{Program("cupsd"), "-f", "-c", Path("etc/cupsd.conf"), "-s", Path("etc/cups-files.conf")};
    if (m_cupsPdf) {
        // The script is fixed; the paths reach it as arguments.
        m_cupsd->start(Program("unshare"), QStringList{"--mount", "--propagation", "private", "--", "sh", "-c",
                                                       "mount --bind \"$1\" \"$2\" && shift 2 && exec \"$@\"", "sh",
                                                       Path("cups-pdf.conf"), kSystemCupsPdfConf}
                                               + cupsd);
    } else {
        m_cupsd->start(cupsd.first(), cupsd.mid(1));
    }
    if (!m_cupsd->waitForStarted(kStartMs)) {
        *error = "cupsd did not start: " + m_cupsd->errorString();
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    QString output;
    // Polls every 100 ms for up to 30 s. A cupsd that exits in the meantime fails at once with its
    // log, instead of waiting out the time.
    while (clock.elapsed() < kStartMs) {
        if (m_cupsd->state() == QProcess::NotRunning) {
            *error = "cupsd ended at its start:\n" + LogTail();
            return false;
        }
        // lpstat -r asks the scheduler named by CUPS_SERVER; the text "is not running" does not
        // contain "is running".
        if (RunProgram(Program("lpstat"), {"-r"}, &output) && output.contains("is running"))
            return true;
        QThread::msleep(100);
    }
    *error = "cupsd did not answer within 30 s:\n" + LogTail();
    return false;
}

void PrivatePrintServer::Stop()
{
    // Nothing to do when cupsd was never started or has already ended.
    if (!m_cupsd || m_cupsd->state() == QProcess::NotRunning)
        return;
    // SIGTERM comes first so cupsd can shut down in order; it is killed only after 15 s.
    m_cupsd->terminate();
    if (!m_cupsd->waitForFinished(15000)) {
        m_cupsd->kill();
        m_cupsd->waitForFinished(5000);
    }
}

bool PrivatePrintServer::AddDefaultQueue(const QString& name, QString* error)
{
    // The cups-pdf:/ device works only inside the namespace, where the settings file is the
    // test's. Otherwise the queue writes PostScript to out/printed.ps for TakePrinted to convert.
    const QString device = m_cupsPdf ? QString("cups-pdf:/") : "file://" + Path("out/printed.ps");
    // -E enables the queue and makes it accept jobs; the second lpadmin runs only if the first
    // succeeded.
    return Admin("lpadmin", {"-p", name, "-E", "-v", device, "-P", kCupsPdfPpd}, error)
        && Admin("lpadmin", {"-d", name}, error);
}

bool PrivatePrintServer::AddQueue(const QString& name, QString* error)
{
    return Admin("lpadmin", {"-p", name, "-E", "-v", "file:///dev/null", "-P", kCupsPdfPpd}, error);
}

bool PrivatePrintServer::SetDefault(Lpoptions file, const QString& queue)
{
    // User is the lpoptions under the HOME set in the constructor, System the one in the
    // CUPS_SERVERROOT folder. Either file is replaced by a single Default line.
    const QString path = file == Lpoptions::User ? Path("home/.cups/lpoptions") : Path("client/lpoptions");
    return QDir().mkpath(QFileInfo(path).path()) && WriteFile(path, "Default " + queue.toUtf8() + "\n");
}

void PrivatePrintServer::ClearDefaults()
{
    // Removing an absent file does nothing, so this can run before any SetDefault.
    QFile::remove(Path("home/.cups/lpoptions"));
    QFile::remove(Path("client/lpoptions"));
}

int PrivatePrintServer::CompletedJobs(const QString& queue) const
{
    QString output;
    // Returns -1 when lpstat fails, so a failed query cannot pass as zero jobs. The output is
    // trimmed, so each completed job is one line: two lines give 2, and empty output gives 0.
    if (!RunProgram(Program("lpstat"), {"-W", "completed", "-o", queue}, &output))
        return -1;
    return output.isEmpty() ? 0 : output.split('\n').size();
}

bool PrivatePrintServer::Admin(const QString& program, const QStringList& args, QString* error)
{
    QString output;
    // Program resolves the name. When the program is missing, the start fails and the error quotes
    // the command line with whatever output there was.
    if (RunProgram(Program(program), args, &output))
        return true;
    *error = program + " " + args.join(' ') + " failed: " + output;
    return false;
}

bool PrivatePrintServer::WaitIdle(int timeoutMs, QString* error)
{
    QElapsedTimer clock;
    clock.start();
    QString output;
    while (clock.elapsed() < timeoutMs) {
        // lpstat -o lists only jobs that are not yet completed, so empty output means idle; the
        // last output goes into the error.
        if (RunProgram(Program("lpstat"), {"-o"}, &output) && output.isEmpty())
            return true;
        QThread::msleep(100);
    }
    *error = QString("jobs still unfinished after %1 ms: %2\n%3").arg(timeoutMs).arg(output, LogTail());
    return false;
}

QString PrivatePrintServer::TakePrinted(QString* error)
{
    // m_taken rises on every call, failing ones too, and is shared with TakeReceived, so no taken
    // file overwrites another. The first call gives printed-1.pdf, and a TakeReceived after it
    // gives received-2.pdf.
    const QString taken = Path(QString("printed-%1.pdf").arg(++m_taken));
    QDir out(Path("out"));
    if (!m_cupsPdf) {
        const QString ps = out.filePath("printed.ps");
        // size() of a missing file is 0, so a missing file and an empty one both count as nothing
        // printed.
        if (!QFileInfo(ps).size()) {
            *error = "the queue printed nothing:\n" + LogTail();
            return QString();
        }
        // What cups-pdf does with the PostScript its queue hands it.
        QString output;
        if (!RunProgram(Program("gs"), {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                                        "-sOutputFile=" + taken, ps},
                        &output)) {
            *error = "ghostscript could not read the printed PostScript: " + output;
            return QString();
        }
        // Removing the PostScript makes a later call with no new job fail, rather than hand back
        // this page again.
        QFile::remove(ps);
        return taken;
    }
    // The name of cups-pdf's output is not fixed, so exactly one PDF must be present; more than
    // one means an earlier job's PDF was never taken.
    const QStringList pdfs = out.entryList({"*.pdf"}, QDir::Files);
    if (pdfs.size() != 1) {
        *error = QString("%1 PDF files in the output folder, not one: %2\n%3")
                     .arg(pdfs.size())
                     .arg(pdfs.join(", "), LogTail());
        return QString();
    }
    // Moving the PDF out leaves the output folder empty for the next job and for OutputEmpty.
    if (!QFile::rename(out.filePath(pdfs.first()), taken)) {
        *error = "the printed PDF could not be moved";
        return QString();
    }
    return taken;
}

QString PrivatePrintServer::TakeReceived(QString* error)
{
    // The spool files of each job's first document, in name order; the last name is taken as the
    // newest, and copying it leaves the spool unchanged.
    QStringList documents = QDir(Path("spool")).entryList({"d*-001"}, QDir::Files, QDir::Name);
    if (documents.isEmpty()) {
        *error = "the print server holds no document";
        return QString();
    }
    const QString taken = Path(QString("received-%1.pdf").arg(++m_taken));
    if (!QFile::copy(Path("spool/" + documents.last()), taken)) {
        *error = "the received document could not be copied";
        return QString();
    }
    return taken;
}

QImage PrivatePrintServer::RenderPage(const QString& pdf, int dpi, QString* error, bool sharp)
{
    QFile file(pdf);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = "the PDF " + pdf + " cannot be read";
        return QImage();
    }
    return RasterisePdf(file.readAll(), dpi, error, sharp);
}

QString PrivatePrintServer::LogTail() const
{
    QFile log(Path("log/error_log"));
    // Without an error log, "(no log)" is returned and cupsd.out is not read either.
    if (!log.open(QIODevice::ReadOnly))
        return "(no log)";
    const QByteArray bytes = log.readAll();
    // At most the last 6000 bytes of the error log and 2000 bytes of cupsd's own output, which
    // keeps failure messages short.
    QByteArray tail = bytes.right(6000);
    QFile out(Path("log/cupsd.out"));
    if (out.open(QIODevice::ReadOnly))
        tail += "\n--- cupsd output ---\n" + out.readAll().right(2000);
    return QString::fromLocal8Bit(tail);
}
