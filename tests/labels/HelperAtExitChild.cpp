// A station that ends while a print helper is still at work: a label is
// printed through a print system whose release answers only once the program's
// static objects are gone (an exit handler registered before any of them lets
// it go on), and the helper then logs that the job was released. The handler
// waits for that as the station's end does (JobSettles), and then for the
// helper's own end.
//
// Argument: the log file. Prints "ready <result of the print>" once the label
// was booked.

#include "BoundedCall.h"
#include "FakePrintSystem.h"
#include "Gate.h"
#include "JobSettles.h"
#include "LabelPrinter.h"
#include "Log.h"
#include "SampleLabel.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr auto kBound = std::chrono::seconds(30);

// Never destroyed: the helper and the exit handler use it after the static objects are gone.
Gate& TheGate()
{
    static Gate* const gate = new Gate;
    return *gate;
}

// The last exit handler: lets the release answer, then waits for the settle and the helper's end.
void OpenTheGate()
{
    TheGate().Open();
    if (!JobSettles::Process().WaitForAll().allEnded)
        std::fprintf(stderr, "the job's settle did not end\n");
    if (!BoundedCall::WaitForHelpers(BoundedCall::Clock::now() + kBound))
        std::fprintf(stderr, "the print helper did not end\n");
}

// Made before every static object of the program, so it runs after every one is destroyed.
__attribute__((constructor(101))) void RegisterFirst()
{
    std::atexit(OpenTheGate);
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2)
        return 2;
    LogInit(LOG_INFO, QString::fromLocal8Bit(argv[1]));
    auto system = std::make_shared<FakePrintSystem>(203);
    system->SetOnCall([](const char* call) {
        if (std::string(call) == "Release")
            TheGate().WaitOpen(kBound);
    });
    LabelPrinter printer(system);
    LabelPrintJob job = SampleJob();
    std::printf("ready %d\n", printer.PrintLabel(&job));
    std::fflush(stdout);
    return 0;
}
