#pragma once

class QProcessEnvironment;

// A GL test runs with the software GL driver preloaded, after the sanitizer's
// runtime under GCC (STATION_GL_PRELOAD, cmake/StationTest.cmake), so that the
// driver is still loaded at its leak check. The preload is for programs of
// ours: an X server, a window manager or the print server that a test starts
// would load the driver too and, under GCC, the runtime, whose leak check then
// fails them (a report of xkbcomp's stopped Xvfb's start).

// Takes the preload out of this program's environment, so that what it starts
// runs without it. The program itself keeps what was loaded at its start.
void KeepGlPreloadToThisProgram();

// Puts the preload back into the environment of a program of ours that a GL
// test starts; no change outside the GL tests.
void HandOnGlPreload(QProcessEnvironment* env);
