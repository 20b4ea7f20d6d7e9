#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

class XWindowProbe;

// An X server of the test's own, Xvfb on a display number it picks itself,
// managed by openbox, optionally with a task bar along the bottom that the
// window manager keeps free. The other tests share one display in parallel
// and must never get a window manager under them; a test that needs one
// starts this before its application. Both processes end with Stop(), and
// with the test process should it die first.
class PrivateXDisplay {
public:
    struct Options {
        int width = 1920;
        int height = 1080;
        int taskBarHeight = 0;   // 0: none
    };

    PrivateXDisplay();
    ~PrivateXDisplay();
    PrivateXDisplay(const PrivateXDisplay&) = delete;
    PrivateXDisplay& operator=(const PrivateXDisplay&) = delete;

    // False with a reason in *error; what was started is stopped again.
    bool Start(const Options& options, std::string* error);
    void Stop();
    // ":N", once started.
    const std::string& Name() const { return m_name; }

private:
    bool StartServer(const Options& options, std::string* error);
    bool StartWindowManager(std::string* error);
    bool AddTaskBar(const Options& options, std::string* error);
    // Runs argv with the given environment (NAME=value items over the test's
    // own); its output goes to logName in the private folder.
    pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const char* logName);
    static void Terminate(pid_t* pid);
    // The end of a log in the private folder, for a failure's message.
    std::string LogTail(const char* logName) const;

    std::string m_dir;    // HOME and XDG folders of the window manager, logs
    std::string m_name;
    pid_t m_server = -1;
    pid_t m_windowManager = -1;
    std::unique_ptr<XWindowProbe> m_probe;   // holds the task bar
};
