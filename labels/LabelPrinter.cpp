#include "LabelPrinter.h"

#include "BoundedCall.h"
#include "CupsPrintSystem.h"
#include "HeldLabelJobs.h"
#include "JobSettles.h"
#include "LabelLine.h"
#include "LabelRenderer.h"
#include "LeftLabelJobs.h"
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
using Handover = BoundedCall::Handover;

std::atomic<LabelPrinter*> g_instance{nullptr};
std::mutex g_instanceMutex;

// What the print server may take of one label over its two questions (the
// default printer, then the job); the GUI thread waits here. The station's own
// work between them (the drawing of the label) is not counted.
constexpr auto kPrintServerWait = std::chrono::seconds(5);
// A helper goes on waiting this long for the answer to a job after the label's
// wait ended, to learn the id of a job accepted late and withdraw it.
constexpr auto kLateAnswerWait = std::chrono::seconds(15);
// For a queue whose driver names no resolution: the dots of a common label printer.
constexpr int kFallbackDpi = 300;
// The longest a live station holds a label's job before its helper releases or
// withdraws it: the job goes out within the print server's wait, its answer
// may come kLateAnswerWait later, and the settle tries for kSettleWait.
constexpr auto kLongestHold = kPrintServerWait + kLateAnswerWait + HeldLabelJobs::kSettleWait;
// A job left by a station killed right before the next start is withdrawn once
// it is old enough, and that look ends by its own deadline.
static_assert(kLongestHold + LeftLabelJobs::kMargin + std::chrono::seconds(1) + LeftLabelJobs::kLookWait
                  < std::chrono::minutes(1),
              "a job a killed station left must be withdrawn within a minute of the next start");

bool IsPictureLine(const QString& line)
{
    return line.section(',', 0, 0).toInt() == LabelLine::Picture;
}

std::string Joined(const std::vector<std::string>& items)
{
    std::string joined;
    for (const std::string& item : items)
        joined += (joined.empty() ? "" : ", ") + item;
    return joined;
}

QString WaitText()
{
    return QString("the print server did not answer within %1 s")
        .arg(std::chrono::duration_cast<std::chrono::seconds>(kPrintServerWait).count());
}

// Asks for the default queue on a helper thread, waiting no longer than the
// deadline. The helper holds the print system, so it outlives the helper.
bool FindQueue(const std::shared_ptr<PrintSystem>& system, Clock::time_point deadline, PrintQueue* queue,
               QString* failure)
{
    struct Outcome {
        bool ok = false;
        PrintQueue queue;
        std::string reason;
    };
    auto outcome = std::make_shared<Outcome>();
    const Handover handover = BoundedCall::Run(
        [outcome, system, deadline](const BoundedCall::Commit& commit) {
            outcome->ok = system->DefaultQueue(deadline, &outcome->queue, &outcome->reason);
            commit();
        },
        deadline);
    if (handover != Handover::Taken) {
        *failure = WaitText();
        return false;
    }
    if (!outcome->ok) {
        *failure = QString::fromStdString(outcome->reason);
        return false;
    }
    *queue = outcome->queue;
    return true;
}

// Hands the document over held, waiting no longer than the deadline; at the
// hand-over, on the calling thread, stillWanted (when given) says whether the
// label is still wanted. The helper then settles the job (HeldLabelJobs). It
// waits for the answer beyond the label's deadline, so that a job accepted late
// is known and withdrawn. 0 with the job's id, LabelPrinter::NotWanted or -1.
int SubmitHeldJob(const std::shared_ptr<PrintSystem>& system, const PrintQueue& queue, const PrintDocument& doc,
                  const std::string& serial, Clock::time_point deadline, const std::function<bool()>& stillWanted,
                  int* jobId, QString* failure)
{
    struct Outcome {
        bool accepted = false;
        int id = 0;
        std::string reason;
    };
    auto outcome = std::make_shared<Outcome>();
    const auto answerDeadline = deadline + kLateAnswerWait;
    const Handover handover = BoundedCall::Run(
        [outcome, system, queue, doc, serial, answerDeadline](const BoundedCall::Commit& commit) {
            outcome->accepted = system->Submit(answerDeadline, queue, doc, &outcome->id, &outcome->reason);
            if (!outcome->accepted) {
                if (commit() == Handover::Late)
                    LogPrint(LOG_GENERAL, "LabelPrinter: after its wait ended, the label of SN=%s was not taken "
                                          "either: %s (a job taken unseen stays held on %s until the next start)",
                             serial.c_str(), outcome->reason.c_str(), queue.name.c_str());
                return;
            }
            // Begun before the hand-over: the end of the program, which may
            // come right after it, waits for the settle.
            const auto settleDeadline = Clock::now() + HeldLabelJobs::kSettleWait;
            JobSettles& settles = JobSettles::Process();
            const int settle = settles.Begin(settleDeadline, "job " + std::to_string(outcome->id) + " of SN="
                                                                 + serial + " on " + queue.name);
            HeldLabelJobs::Settle(*system, queue, serial, outcome->id, commit(), settleDeadline);
            settles.End(settle);
        },
        deadline, [&outcome, &stillWanted] { return !outcome->accepted || !stillWanted || stillWanted(); });
    if (handover == Handover::Late) {
        *failure = WaitText();
        return -1;
    }
    if (!outcome->accepted) {
        *failure = QString::fromStdString(outcome->reason);
        return -1;
    }
    if (handover == Handover::Declined) {
        *failure = "the label was no longer wanted when the print server took it; its job is withdrawn";
        return LabelPrinter::NotWanted;
    }
    *jobId = outcome->id;
    return 0;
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
    : m_system(std::move(system)), m_labelSent(std::make_shared<std::atomic<bool>>(false))
{
}

void LabelPrinter::WithdrawLeftJobs()
{
    if (m_system)
        m_leftJobs = LeftLabelJobs::Start(m_system, m_labelSent, kLongestHold);
}

void LabelPrinter::AwaitJobsAtEnd()
{
    if (m_leftJobs)
        m_leftJobs->Stop();
    const JobSettles::Wait wait = JobSettles::Process().WaitForAll();
    const double seconds = std::chrono::duration<double>(wait.took).count();
    if (wait.settles.empty()) {
        LogPrint(LOG_INFO, "LabelPrinter: no label's job was being released or withdrawn at the end; nothing was "
                           "waited for");
    } else if (wait.allEnded) {
        LogPrint(LOG_GENERAL, "LabelPrinter: the end waited %.1f s for the print server to settle %s", seconds,
                 Joined(wait.settles).c_str());
    } else {
        LogPrint(LOG_MAJOR, "LabelPrinter: the end waited %.1f s for the print server to settle %s, and went on "
                            "without the settle of %s, whose outcome is unknown (a job still held is withdrawn at a "
                            "later start)",
                 seconds, Joined(wait.settles).c_str(), Joined(wait.unfinished).c_str());
    }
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
    const QString title = QString::fromStdString(HeldLabelJobs::JobName(serial.toStdString()));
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
    m_labelSent->store(true);
    int jobId = 0;
    const int sent = SubmitHeldJob(m_system, queue, doc, serial.toStdString(), Clock::now() + left,
                                   rules.stillWanted, &jobId, failure);
    if (sent != 0)
        return sent;
    LogPrint(LOG_INFO, "LabelPrinter::PrintLabel() SN=%s: job %d accepted by printer %s (%s, %d dpi, %d copies), "
                       "held until released",
             serial.toUtf8().constData(), jobId, queue.name.c_str(), doc.media.c_str(), int(page.dpi), page.copies);
    return 0;
}
