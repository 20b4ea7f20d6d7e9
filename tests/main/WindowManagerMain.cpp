// The window-manager tests' own start: their X display, with openbox, is up
// before the application connects to it. In place of the support library's
// main (which this file's main keeps out of the link).
//   --screen=WxH    screen size (1920x1080)
//   --task-bar=H    a task bar of H pixels along the bottom (none)
#include "GlPreload.h"
#include "PrivateXDisplay.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Takes our own options out of argv; false on one that does not read.
bool ReadOptions(int* argc, char** argv, PrivateXDisplay::Options* options)
{
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        const char* arg = argv[i];
        if (std::strncmp(arg, "--screen=", 9) == 0) {
            if (std::sscanf(arg + 9, "%dx%d", &options->width, &options->height) != 2)
                return false;
        } else if (std::strncmp(arg, "--task-bar=", 11) == 0) {
            if (std::sscanf(arg + 11, "%d", &options->taskBarHeight) != 1)
                return false;
        } else {
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
    argv[kept] = nullptr;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    KeepGlPreloadToThisProgram();    // the X server and openbox run without it
    PrivateXDisplay::Options options;
    if (!ReadOptions(&argc, argv, &options)) {
        std::fprintf(stderr, "usage: %s [--screen=WxH] [--task-bar=H] [gtest options]\n", argv[0]);
        return 2;
    }
    PrivateXDisplay display;
    std::string error;
    if (!display.Start(options, &error)) {
        std::fprintf(stderr, "no X display with a window manager: %s\n", error.c_str());
        return 1;
    }
    setenv("DISPLAY", display.Name().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int result = 1;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    display.Stop();
    return result;
}
