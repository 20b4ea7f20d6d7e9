// A station killed between its label's acceptance and the job's release: one
// label goes to the print server the environment names (CUPS_SERVER), and its
// job is never released, the release waiting until the process is killed.
// Prints "ready" once the label was booked as printed.

#include "CupsPrintSystem.h"
#include "LabelPrinter.h"
#include "SampleLabel.h"

#include <QGuiApplication>

#include <cstdio>

#include <unistd.h>

namespace {

class NeverReleasing : public CupsPrintSystem {
public:
    JobAnswer Release(Clock::time_point, const PrintQueue&, int, std::string*) override
    {
        for (;;)
            ::pause();
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    LabelPrinter printer(std::make_shared<NeverReleasing>());
    LabelPrintJob job = SampleJob();
    QString why;
    const int result = printer.PrintLabel(&job, &why);
    if (result != 0) {
        std::printf("not printed (%d): %s\n", result, qPrintable(why));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;)
        ::pause();
}
