#pragma once

#include "LabelPrintJob.h"

#include <QSizeF>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class LabelRenderer;
class LeftLabelJobs;
class PrintSystem;

// The station's label printer: the default queue of a print system, driven
// without a dialog. Jobs are serialised.
class LabelPrinter {
public:
    // The process's printer: the operating system's default printer through its
    // print server (CupsPrintSystem). Made on first use, never destroyed.
    static LabelPrinter* Instance();
    // A printer over the given print system.
    explicit LabelPrinter(std::shared_ptr<PrintSystem> system);

    // Prints the job's label (two side by side in double-column mode), one or two
    // copies, drawn at the printer's default resolution. 0 once the print system
    // accepted the job; -1, with nothing reported as printed and the print
    // system's reason in the log and in *failure (when given), for a null job, a
    // template size that is not positive, no default printer, a refusal or a print
    // server that does not answer within a few seconds; -2 when the job was
    // accepted but a barcode or QR code of it could not be drawn. Leaves the job's
    // label lines in drawing order (pictures first).
    //
    // The few seconds bound what the print server takes, not the drawing of the
    // label in between. The job is handed over held and released only once this
    // returns 0 or -2: a job the print server accepts after -1 was returned is
    // withdrawn, so a label reported as not printed never prints.
    int PrintLabel(LabelPrintJob* job, QString* failure = nullptr);
    static constexpr int CodeNotDrawn = -2;

    // A label of the line, which no box may hold up: the encoder opens none, and
    // nothing is sent when a code of the label cannot be drawn at the queue's
    // resolution (CodeNotDrawn; each item with its reason in the log and in
    // *failure). stillWanted, asked on the calling thread, says whether the
    // label is still wanted: before the job is sent, and again at the hand-over,
    // when the print server has accepted it. NotWanted when it was not: nothing
    // was sent, or the job is withdrawn (the log says which); a job is released
    // only for a label still wanted at the hand-over. The calling thread waits
    // in between and handles no event: stillWanted answers from what other
    // threads record.
    int PrintLineLabel(LabelPrintJob* job, const std::function<bool()>& stillWanted, QString* failure = nullptr);
    static constexpr int NotWanted = -3;

    // Withdraws, on a helper thread, the jobs of the station's labels that a
    // run no longer there left held on the default queue (LeftLabelJobs), each
    // in the log; a job younger than any live station holds one is looked at
    // again once it is that old. Returns at once. For the station's start: a
    // job this printer sends before the print server listed the held jobs
    // keeps them all from being withdrawn.
    void WithdrawLeftJobs();

    // At the program's end, once the station's window is gone, on the thread
    // that started the look: ends the look for left jobs (without waiting for
    // it) and waits for the settles of labels' jobs under way (JobSettles), each
    // no longer than its deadline and a moment. The log says what it waited
    // for and how long.
    void AwaitJobsAtEnd();

    LabelPrinter(const LabelPrinter&) = delete;
    LabelPrinter& operator=(const LabelPrinter&) = delete;

private:
    // The page one job prints on.
    struct Page {
        QSizeF paperMm;   // paper width (whole millimetres) and height
        int copies = 1;
        double dpi = 0;   // the resolution the label is drawn at: the queue's
    };

    // What a caller asks of its job beyond printing it.
    struct Rules {
        bool lineJob = false;               // no encoder box; nothing sent with an undrawn code
        std::function<bool()> stillWanted;  // empty: always
    };

    int Print(LabelPrintJob* job, const Rules& rules, QString* failure);
    // 0, -1, CodeNotDrawn or NotWanted, as Print.
    int PrintOnServer(const LabelRenderer& renderer, const Rules& rules, Page& page, const QString& serial,
                      QString* failure);

    const std::shared_ptr<PrintSystem> m_system;
    // Set once a job went out: a held job listed after that may be this run's.
    const std::shared_ptr<std::atomic<bool>> m_labelSent;
    std::shared_ptr<LeftLabelJobs> m_leftJobs;   // the look WithdrawLeftJobs started
    std::mutex m_jobMutex;
};
