// A station between its label's acceptance and the job's release: one label
// goes to the print server the environment names (CUPS_SERVER), and its job's
// release waits. Prints "ready" once the label was booked as printed.
//
// Without arguments the release never comes: the test kills the station.
// With "release-on-cue" the release goes once a line arrives on stdin, as a
// live station's comes late, and the child prints "released" or "not
// released: <reason>". Either way it runs until it is killed.

#include "CupsPrintSystem.h"
#include "LabelPrinter.h"
#include "SampleLabel.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

class LateReleasing : public CupsPrintSystem {
public:
    explicit LateReleasing(bool onCue) : m_onCue(onCue) {}

    JobAnswer Release(Clock::time_point, const PrintQueue& queue, int jobId, std::string* reason) override
    {
        char line[64];
        if (!m_onCue || !std::fgets(line, sizeof(line), stdin)) {
            for (;;)
                ::pause();
        }
        // The cue may come long after the label's own deadline.
        const JobAnswer answer = CupsPrintSystem::Release(Clock::now() + std::chrono::seconds(30), queue, jobId, reason);
        if (answer == JobAnswer::Done)
            std::printf("released\n");
        else
            std::printf("not released: %s\n", reason->c_str());
        std::fflush(stdout);
        return answer;
    }

private:
    const bool m_onCue;
};

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const bool onCue = argc > 1 && std::strcmp(argv[1], "release-on-cue") == 0;
    LabelPrinter printer(std::make_shared<LateReleasing>(onCue));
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
