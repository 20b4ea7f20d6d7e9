#include "LabelPrinter.h"

#include "BoundedCall.h"
#include "CupsPrintSystem.h"
#include "LabelLine.h"
#include "LabelRenderer.h"
#include "Log.h"

#include <QBuffer>
#include <QPdfWriter>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

namespace {

using Clock = PrintSystem::Clock;

std::atomic<LabelPrinter*> g_instance{nullptr};
std::mutex g_instanceMutex;

// The most one label waits for the print server, from the first question to the
// job's acceptance; the GUI thread waits here.
constexpr auto kPrintServerWait = std::chrono::seconds(5);
// How long a helper tries to withdraw a job accepted after the label's wait ended.
constexpr auto kCancelWait = std::chrono::seconds(2);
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
// the reason. undo runs on a value that came after the wait ended. The helper
// holds the print system, so it outlives the helper.
template <typename Value>
bool Exchange(const std::shared_ptr<PrintSystem>& system, Clock::time_point deadline,
              std::function<bool(PrintSystem&, Value*, std::string*)> ask,
              std::function<void(PrintSystem&, const Value&)> undo, Value* value, QString* failure)
{
    struct Outcome {
        bool ok = false;
        Value value{};
        std::string reason;
    };
    auto outcome = std::make_shared<Outcome>();
    const bool answered = BoundedCall::Run(
        [outcome, system, ask, undo](const BoundedCall::Commit& commit) {
            outcome->ok = ask(*system, &outcome->value, &outcome->reason);
            if (!commit() && outcome->ok && undo)
                undo(*system, outcome->value);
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

// Accepted after the station gave up and booked the label as failed: it must not print.
void Withdraw(PrintSystem& print, const PrintQueue& queue, int jobId)
{
    std::string reason;
    if (print.Cancel(Clock::now() + kCancelWait, queue, jobId, &reason))
        LogPrint(LOG_GENERAL, "LabelPrinter: job %d on %s withdrawn, it was accepted after the wait ended", jobId,
                 queue.name.c_str());
    else
        LogPrint(LOG_MAJOR, "LabelPrinter: %s", reason.c_str());
}

bool SubmitJob(const std::shared_ptr<PrintSystem>& system, const PrintQueue& queue, const PrintDocument& doc,
               Clock::time_point deadline, int* jobId, QString* failure)
{
    return Exchange<int>(
        system, deadline,
        [queue, doc, deadline](PrintSystem& print, int* id, std::string* reason) {
            return print.Submit(deadline, queue, doc, id, reason);
        },
        [queue](PrintSystem& print, const int& id) { Withdraw(print, queue, id); }, jobId, failure);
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
    const auto deadline = Clock::now() + kPrintServerWait;
    PrintQueue queue;
    if (!FindQueue(m_system, deadline, &queue, failure))
        return -1;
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
    int jobId = 0;
    if (!SubmitJob(m_system, queue, doc, deadline, &jobId, failure))
        return -1;
    LogPrint(LOG_INFO, "LabelPrinter::PrintLabel() SN=%s: job %d accepted by printer %s (%s, %d dpi, %d copies)",
             serial.toUtf8().constData(), jobId, queue.name.c_str(), doc.media.c_str(), int(page.dpi), page.copies);
    return 0;
}
