#pragma once

class QApplication;

// The station after its application object and crash writer: builds the main
// window, takes the operator through login and (in order mode) the work-order
// choice, shows the station and runs the event loop until the window closes.
// A refused login or order dialog ends it with 0 before anything is shown.
// Every way out runs the window's close sequence once. When app is the
// station's SingleApplication, the instance key is marked closing from the
// close's start and let go once the window is gone. The window is gone when
// this returns, and so is every settle of a label's job under way then
// (LabelPrinter::AwaitJobsAtEnd); the look for jobs an earlier run left is
// not waited for. The result is the program's exit code.
//
// withdrawLeftJobs: the program's start, which withdraws the label jobs an
// earlier run left held on the print queue (LabelPrinter::WithdrawLeftJobs); a
// test of the window leaves the machine's print service alone.
int RunStation(QApplication& app, bool withdrawLeftJobs = false);
