#pragma once

#include "LabelPrintJob.h"

#include <QString>

#include <mutex>

class LabelRenderer;
struct LabelPage;

// The station's label printer: the operating system's default printer (the CUPS
// default destination), driven without a dialog. One per process; jobs are
// serialised.
class LabelPrinter {
public:
    static LabelPrinter* Instance();

    // Prints the job's label (two side by side in double-column mode), one or two
    // copies, drawn at the printer's default resolution. 0 once the print system
    // accepted the job; -1, with nothing reported as printed and the print
    // system's reason in the log and in *failure (when given), for a null job, a
    // template size that is not positive, no default printer, a refusal or a print
    // server that does not answer within a few seconds; -2 when the job was
    // accepted but a barcode or QR code of it could not be drawn. Leaves the job's
    // label lines in drawing order (pictures first).
    int PrintLabel(LabelPrintJob* job, QString* failure = nullptr);
    static constexpr int CodeNotDrawn = -2;

    LabelPrinter() = default;
    LabelPrinter(const LabelPrinter&) = delete;
    LabelPrinter& operator=(const LabelPrinter&) = delete;

private:
    static bool PrintOnHook(const LabelRenderer& renderer, LabelPage& page, QString* failure);
    static bool PrintOnServer(const LabelRenderer& renderer, LabelPage& page, const QString& serial,
                              QString* failure);

    std::mutex m_jobMutex;
};
