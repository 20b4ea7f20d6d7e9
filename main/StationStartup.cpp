#include "StationStartup.h"

#include "AppGlobals.h"
#include "Dravonix.h"
#include "LabelPrinter.h"
#include "MainviewVideoWidget.h"
#include "SingleApplication.h"

#include <QApplication>

#include <memory>

namespace {

// The work that the login's rights open: false when the operator refused the
// work-order dialog (the program ends).
bool EnterGrantedMode(Dravonix& window)
{
    if (WholeMachineTestMode) {
        window.StartUploadCacheData();
        return window.ChooseTestOrderNumber() == 1;
    }
    if (AfterSalesRight)
        window.EnterAfterSalesMode();
    return true;
}

}  // namespace

int RunStation(QApplication& app, bool withdrawLeftJobs)
{
    // The window closes itself through its close sequence; hidden windows (the
    // station hides while its dialogs are up) must not end the loop on their own.
    QApplication::setQuitOnLastWindowClosed(false);
    auto* single = qobject_cast<SingleApplication*>(&app);
    auto window = std::make_unique<Dravonix>(nullptr);
    if (single)
        QObject::connect(window.get(), &Dravonix::closing, single, &SingleApplication::MarkClosing);
    // Once the window has started the log.
    if (withdrawLeftJobs)
        LabelPrinter::Instance()->WithdrawLeftJobs();
    if (MainviewVideoWidget* video = window->VideoWindow())
        video->hide();

    int exitCode = 0;
    if (window->AutoLogin() == 0 && !window->IsClosing() && EnterGrantedMode(*window) && !window->IsClosing()) {
        // Only a loop that runs may be told to quit: a quit asked for before it
        // would end every later event loop of the thread at once.
        QObject::connect(window.get(), &Dravonix::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
        window->ShowStation();
        exitCode = app.exec();
    }
    // A window that never showed (a refused login) closes here.
    if (single)
        single->MarkClosing();
    window.reset();
    // The station is gone: a later start may come up while this process waits
    // for its print helpers.
    if (single)
        single->ReleaseInstance();
    // A print helper may be settling a label's job (releasing or withdrawing
    // it); each settle ends by a deadline of its own. A job whose answer the
    // print server has not given yet stays held: a later start withdraws it.
    LabelPrinter::Instance()->AwaitJobsAtEnd();
    return exitCode;
}
