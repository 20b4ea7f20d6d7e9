#include "LabelPrinter.h"

#include "BoundedCall.h"
#include "CupsPrintSystem.h"
#include "LabelLine.h"
#include "LabelRenderer.h"
#include "Log.h"

#include <QBuffer>
#include <QCursor>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

namespace {

using Clock = PrintSystem::Clock;

std::atomic<LabelPrinter*> g_instance{nullptr};
std::mutex g_instanceMutex;

// What the print server may take of one label over its two questions (the
// default printer, then the job); the GUI thread waits here. The station's own
// work between them (the drawing of the label) is not counted.
constexpr auto kPrintServerWait = std::chrono::seconds(5);
// A helper goes on waiting this long for the answer to a job after the label's
// wait ended, to learn the id of a job accepted late and withdraw it.
constexpr auto kLateAnswerWait = std::chrono::seconds(15);
// How long a helper tries to release or withdraw a held job.
constexpr auto kSettleWait = std::chrono::seconds(10);
// For a queue whose driver names no resolution: the dots of a common label printer.
constexpr int kFallbackDpi = 300;

bool IsPictureLine(const QString& line)
{
    return line.section(',', 0, 0).toInt() == LabelLine::Picture;
}

QString WaitText()
{
    return QString("the print server did not answer within %1 s")
        .arg(std::chrono::duration_cast<std::chrono::seconds>(kPrintServerWait).count());
}

// One exchange with the print system on a helper thread: ask fills the value or
// the reason. settle, when given, runs on the helper after the hand-over with
// the outcome, told whether the GUI thread took it (taken) or had stopped
// waiting. The helper holds the print system, so it outlives the helper.
template <typename Value>
bool Exchange(const std::shared_ptr<PrintSystem>& system, Clock::time_point deadline,
              std::function<bool(PrintSystem&, Value*, std::string*)> ask,
              std::function<void(PrintSystem&, bool ok, const Value&, const std::string& reason, bool taken)> settle,
              Value* value, QString* failure)
{
    struct Outcome {
        bool ok = false;
        Value value{};
        std::string reason;
    };
    auto outcome = std::make_shared<Outcome>();
    const bool answered = BoundedCall::Run(
        [outcome, system, ask, settle](const BoundedCall::Commit& commit) {
            outcome->ok = ask(*system, &outcome->value, &outcome->reason);
            const bool taken = commit();
            if (settle)
                settle(*system, outcome->ok, outcome->value, outcome->reason, taken);
        },
        deadline);
    if (!answered) {
        *failure = WaitText();
        return false;
    }
    if (!outcome->ok) {
        *failure = QString::fromStdString(outcome->reason);
        return false;
    }
    *value = outcome->value;
    return true;
}

bool FindQueue(const std::shared_ptr<PrintSystem>& system, Clock::time_point deadline, PrintQueue* queue,
               QString* failure)
{
    return Exchange<PrintQueue>(
        system, deadline,
        [deadline](PrintSystem& print, PrintQueue* found, std::string* reason) {
            return print.DefaultQueue(deadline, found, reason);
        },
        nullptr, queue, failure);
}

// The job of a label is held on the print server until the station has booked
// the label: it prints only once the GUI thread took its acceptance (taken);
// otherwise the label was booked as failed and the job is withdrawn. A release
// that fails leaves a label booked as printed unprinted, the lesser fault: the
// log says so.
void SettleHeldJob(PrintSystem& print, const PrintQueue& queue, const std::string& serial, bool accepted, int jobId,
                   const std::string& refusal, bool taken)
{
    std::string reason;
    const auto deadline = Clock::now() + kSettleWait;
    const char* sn = serial.c_str();
    const char* printer = queue.name.c_str();
    if (!accepted) {
        if (!taken)
            LogPrint(LOG_GENERAL, "LabelPrinter: after its wait ended, the label of SN=%s was not taken either: %s "
                                  "(a job taken unseen stays held on %s and does not print)",
                     sn, refusal.c_str(), printer);
    } else if (taken) {
        if (print.Release(deadline, queue, jobId, &reason))
            LogPrint(LOG_INFO, "LabelPrinter: job %d of SN=%s released on %s", jobId, sn, printer);
        else
            LogPrint(LOG_MAJOR, "LabelPrinter: the label of SN=%s was booked as printed, but its job %d on %s was "
                                "not released and does not print: %s",
                     sn, jobId, printer, reason.c_str());
    } else if (print.Cancel(deadline, queue, jobId, &reason)) {
        LogPrint(LOG_GENERAL, "LabelPrinter: job %d of SN=%s on %s withdrawn, it was accepted after the wait ended",
                 jobId, sn, printer);
    } else {
        LogPrint(LOG_MAJOR, "LabelPrinter: job %d of SN=%s on %s, accepted after the wait ended, could not be "
                            "withdrawn and stays held: %s",
                 jobId, sn, printer, reason.c_str());
    }
}

// Hands the document over held. The helper waits for the answer beyond the
// label's deadline, so that a job accepted late is known and withdrawn.
bool SubmitHeldJob(const std::shared_ptr<PrintSystem>& system, const PrintQueue& queue, const PrintDocument& doc,
                   const std::string& serial, Clock::time_point deadline, int* jobId, QString* failure)
{
    const auto answerDeadline = deadline + kLateAnswerWait;
    return Exchange<int>(
        system, deadline,
        [queue, doc, answerDeadline](PrintSystem& print, int* id, std::string* reason) {
            return print.Submit(answerDeadline, queue, doc, id, reason);
        },
        [queue, serial](PrintSystem& print, bool accepted, const int& id, const std::string& refusal, bool taken) {
            SettleHeldJob(print, queue, serial, accepted, id, refusal, taken);
        },
        jobId, failure);
}

// The PDF page of the paper. A PDF page is a whole number of points; the job's
// media names that same size, or the print server's filters centre or scale the
// page on the media and the bars no longer fall on the printer's dots.
QPageSize PdfPage(const QSizeF& paperMm)
{
    return QPageSize(paperMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

std::string MediaOf(const QPageSize& size)
{
    const QSize points = size.sizePoints();
    return QString("Custom.%1x%2").arg(points.width()).arg(points.height()).toStdString();
}

// False, with every code that cannot be drawn at dpi (item and reason) in *failure.
bool Drawable(const LabelRenderer& renderer, double dpi, QString* failure)
{
    const QVector<LabelRenderer::UndrawnCode> undrawn = renderer.UndrawnCodes(dpi);
    if (undrawn.isEmpty())
        return true;
    QStringList items;
    for (const LabelRenderer::UndrawnCode& code : undrawn)
        items << QString("item %1 (line %2): %3").arg(code.index).arg(code.line).arg(code.reason);
    *failure = "a code of the label cannot be drawn: " + items.join("; ");
    return false;
}

// The wait cursor while it lives, on the GUI thread: the window does not answer
// while that thread waits on the print server.
class WaitCursor {
public:
    WaitCursor()
        : m_shown(qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                  && QThread::currentThread() == QCoreApplication::instance()->thread())
    {
        if (m_shown)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~WaitCursor()
    {
        if (m_shown)
            QGuiApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    const bool m_shown;
};

// The label as one PDF page of the paper's size, drawn at the page's dpi.
QByteArray LabelPdf(const LabelRenderer& renderer, const QSizeF& paperMm, double dpi, const QString& title)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setTitle(title);
    writer.setResolution(int(dpi));
    writer.setPageSize(PdfPage(paperMm));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    if (!renderer.Paint(&writer, dpi))
        return QByteArray();
    return buffer.data();
}

}  // namespace

LabelPrinter* LabelPrinter::Instance()
{
    LabelPrinter* instance = g_instance.load();
    if (instance)
        return instance;
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    instance = g_instance.load();
    if (!instance) {
        instance = new LabelPrinter(std::make_shared<CupsPrintSystem>());
        g_instance.store(instance);
    }
    return instance;
}

LabelPrinter::LabelPrinter(std::shared_ptr<PrintSystem> system)
    : m_system(std::move(system))
{
}

int LabelPrinter::PrintLabel(LabelPrintJob* job, QString* failure)
{
    return Print(job, Rules{}, failure);
}

int LabelPrinter::PrintLineLabel(LabelPrintJob* job, const std::function<bool()>& stillWanted, QString* failure)
{
    return Print(job, Rules{true, stillWanted}, failure);
}

int LabelPrinter::Print(LabelPrintJob* job, const Rules& rules, QString* failure)
{
    if (!job)
        return -1;
    QString why;
    QSizeF paper;
    if (!LabelRenderer::PaperSizeMm(job->printTemplate, &paper)) {
        why = QString("the template size %1x%2 mm is not printable")
                  .arg(double(job->printTemplate.width))
                  .arg(double(job->printTemplate.height));
        LogPrint(LOG_MAJOR, "LabelPrinter::PrintLabel() %s", why.toUtf8().constData());
        if (failure)
            *failure = why;
        return -1;
    }
    QStringList& lines = job->printTemplate.labels;
    std::stable_partition(lines.begin(), lines.end(), IsPictureLine);
    // Encoding may open a message box, so it is done before the lock is taken.
    const LabelRenderer renderer(*job, rules.lineJob ? LabelRenderer::NoEncoderBoxes : LabelRenderer::ShowEncoderBoxes);

    std::lock_guard<std::mutex> lock(m_jobMutex);
    Page page;
    page.paperMm = paper;
    page.copies = LabelRenderer::CopyCount(job->printTemplate);
    const int sent = PrintOnServer(renderer, rules, page, job->strDevSN, &why);
    if (sent != 0) {
        LogPrint(LOG_MAJOR, "LabelPrinter::PrintLabel() SN=%s not printed: %s", job->strDevSN.toUtf8().constData(),
                 why.toUtf8().constData());
        if (failure)
            *failure = why;
        return sent;
    }
    const int undrawn = renderer.UndrawnCodes(page.dpi).size();
    if (undrawn > 0) {
        LogPrint(LOG_MAJOR, "LabelPrinter::PrintLabel() SN=%s: %d code(s) of the label could not be drawn",
                 job->strDevSN.toUtf8().constData(), undrawn);
        if (failure)
            *failure = QString("%1 code(s) of the label could not be drawn").arg(undrawn);
        return CodeNotDrawn;
    }
    return 0;
}

int LabelPrinter::PrintOnServer(const LabelRenderer& renderer, const Rules& rules, Page& page, const QString& serial,
                                QString* failure)
{
    if (!m_system) {
        *failure = "the station has no print system";
        return -1;
    }
    const WaitCursor waiting;
    const auto queueDeadline = Clock::now() + kPrintServerWait;
    PrintQueue queue;
    if (!FindQueue(m_system, queueDeadline, &queue, failure))
        return -1;
    // What the first question left of the print server's wait is the job's,
    // counted once the label is drawn.
    const Clock::duration left = queueDeadline - Clock::now();
    page.dpi = queue.dpi;
    if (queue.dpi <= 0) {
        page.dpi = kFallbackDpi;
        LogPrint(LOG_GENERAL, "LabelPrinter: printer %s names no default resolution, the label is drawn at %d dpi",
                 queue.name.c_str(), kFallbackDpi);
    }
    if (rules.lineJob && !Drawable(renderer, page.dpi, failure))
        return CodeNotDrawn;
    // The wait for the queue may have outlasted what the label was for.
    if (rules.stillWanted && !rules.stillWanted()) {
        *failure = "the label is no longer wanted";
        return NotWanted;
    }
    const QString title = "Label " + serial;
    const QByteArray pdf = LabelPdf(renderer, page.paperMm, page.dpi, title);
    if (pdf.isEmpty()) {
        *failure = "the label could not be drawn into a print document";
        return -1;
    }
    PrintDocument doc;
    doc.title = title.toStdString();
    doc.pdf = pdf.toStdString();
    doc.media = MediaOf(PdfPage(page.paperMm));
    doc.copies = page.copies;
    doc.held = true;
    int jobId = 0;
    if (!SubmitHeldJob(m_system, queue, doc, serial.toStdString(), Clock::now() + left, &jobId, failure))
        return -1;
    LogPrint(LOG_INFO, "LabelPrinter::PrintLabel() SN=%s: job %d accepted by printer %s (%s, %d dpi, %d copies), "
                       "held until released",
             serial.toUtf8().constData(), jobId, queue.name.c_str(), doc.media.c_str(), int(page.dpi), page.copies);
    return 0;
}
