/*
 * Starts a private Xvfb server, then openbox on it, then optionally a task bar strip, with each
 * stage waiting against a deadline and failing with the end of that program's log in the message.
 * Start makes a temporary folder that holds the logs and the window manager's home and XDG
 * folders. Spawn forks children that get SIGTERM when the test process dies. The XWindowProbe
 * connects once the server reports its display number, and it checks openbox and the work area.
 * Stop releases the probe, terminates openbox and then Xvfb, and removes the folder; the pids
 * become -1 and the folder name is cleared, so a second call does nothing more.
 */
#include "PrivateXDisplay.h"

#include "WaitUntil.h"
#include "XWindowProbe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

extern char** environ;

namespace {

// Generous: the machine may be busy with a whole sanitized test run.
constexpr int kStartMs = 60000;
// How long Terminate waits after SIGTERM before it sends SIGKILL.
constexpr int kStopMs = 10000;

bool Alive(pid_t pid)
{
    // waitpid with WNOHANG returns 0 only while the child still runs; a child that has ended is
    // reaped here, so Terminate's later waitpid gets -1 and counts it as ended.
    return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0;
}

std::string NameOf(const std::string& assignment)
{
    // "DISPLAY=:5" gives "DISPLAY"; a string without '=' comes back whole, since find returns
    // npos.
    return assignment.substr(0, assignment.find('='));
}

}  // namespace

PrivateXDisplay::PrivateXDisplay() = default;

PrivateXDisplay::~PrivateXDisplay()
{
    Stop();
}

bool PrivateXDisplay::Start(const Options& options, std::string* error)
{
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp replaces the XXXXXX in place, so on success pattern holds the created folder's path.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/station-xdisplay-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        *error = "cannot make a private folder";
        return false;
    }
    m_dir = pattern;
    // Each stage runs only if the ones before it succeeded; on any failure Stop undoes whatever
    // was started.
    if (StartServer(options, error) && StartWindowManager(error) && AddTaskBar(options, error))
        return true;
    Stop();
    return false;
}

void PrivateXDisplay::Stop()
{
    // The probe is released before the processes it talks to are terminated.
    m_probe.reset();
    Terminate(&m_windowManager);
    Terminate(&m_server);
    if (!m_dir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
        m_dir.clear();
    }
}

pid_t PrivateXDisplay::Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                             const char* logName)
{
    // Everything the child needs is made here: after the fork it only calls
    // what is safe there.
    std::vector<std::string> environment;
    // Inherited variables whose names appear in env are dropped and env is appended, so
    // "DISPLAY=:7" replaces the test's own DISPLAY.
    for (char** e = environ; *e; ++e) {
        const std::string item(*e);
        bool replaced = false;
        for (const std::string& own : env)
            replaced = replaced || NameOf(own) == NameOf(item);
        if (!replaced)
            environment.push_back(item);
    }
    environment.insert(environment.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& item : environment)
        envp.push_back(item.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& arg : args)
        argp.push_back(arg.data());
    argp.push_back(nullptr);
    const std::string logPath = m_dir + "/" + logName;
    // Recorded before the fork so the child can tell whether its parent died before prctl took
    // effect.
    const pid_t parent = getpid();

    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // Ends with the test, however the test ends.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // A parent that died before prctl would never send the death signal; the child then has a
    // different parent and quits.
    if (getppid() != parent)
        _exit(127);
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int input = open("/dev/null", O_RDONLY);
    if (log < 0 || input < 0)
        _exit(127);
    dup2(input, STDIN_FILENO);
    dup2(log, STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
    execvpe(argp[0], argp.data(), envp.data());
    _exit(127);
}

std::string PrivateXDisplay::LogTail(const char* logName) const
{
    std::ifstream log(m_dir + "/" + logName);
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    // Keeps at most the last 2000 characters, so a 5000-byte log yields bytes 3000 onward; a
    // missing log yields an empty string.
    return text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
}

void PrivateXDisplay::Terminate(pid_t* pid)
{
    if (*pid <= 0)
        return;
    kill(*pid, SIGTERM);
    if (!WaitUntil([pid] { return waitpid(*pid, nullptr, WNOHANG) != 0; }, kStopMs)) {
        kill(*pid, SIGKILL);
        waitpid(*pid, nullptr, 0);
    }
    *pid = -1;
}

bool PrivateXDisplay::StartServer(const Options& options, std::string* error)
{
    // The server writes the display number it found free to this pipe once it
    // takes connections.
    int ready[2];
    if (pipe(ready) != 0) {
        *error = "no pipe";
        return false;
    }
    // Only the read end is close-on-exec; the write end must stay open across exec because its
    // number is passed to Xvfb.
    fcntl(ready[0], F_SETFD, FD_CLOEXEC);
    const std::string screen = std::to_string(options.width) + "x" + std::to_string(options.height) + "x24";
    m_server = Spawn({"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0", screen, "-nolisten", "tcp",
                      "-noreset"},
                     {}, "xvfb.log");
    // With the parent's write copy closed, a dying Xvfb makes read return 0 and the loop stops
    // before the deadline.
    close(ready[1]);
    std::string number;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMs);
    // Reads one byte at a time until a newline, so "3\n" gives ":3"; each poll gets only what is
    // left of the shared deadline.
    while (number.empty() || number.back() != '\n') {
        const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 end - std::chrono::steady_clock::now()).count());
        pollfd fd{ready[0], POLLIN, 0};
        char c = 0;
        if (left <= 0 || poll(&fd, 1, left) <= 0 || read(ready[0], &c, 1) != 1)
            break;
        number += c;
    }
    close(ready[0]);
    // A number that arrived without its newline counts as failure too.
    if (number.empty() || number.back() != '\n' || !Alive(m_server)) {
        *error = "Xvfb did not start (is the xvfb package installed?) " + LogTail("xvfb.log");
        return false;
    }
    number.pop_back();
    m_name = ":" + number;
    m_probe = std::make_unique<XWindowProbe>(m_name);
    if (!m_probe->Connected()) {
        *error = "cannot connect to " + m_name;
        return false;
    }
    return true;
}

bool PrivateXDisplay::StartWindowManager(std::string* error)
{
    // Its settings and caches stay in the private folder.
    m_windowManager = Spawn({"openbox", "--sm-disable"},
                            {"DISPLAY=" + m_name, "HOME=" + m_dir, "XDG_CONFIG_HOME=" + m_dir + "/config",
                             "XDG_CACHE_HOME=" + m_dir + "/cache", "XDG_DATA_HOME=" + m_dir + "/data"},
                            "openbox.log");
    // It names itself on the root window before its event loop runs; only an
    // answer shows that it handles what windows ask.
    if (!WaitUntil([this] { return m_probe->WindowManagerRunning() || !Alive(m_windowManager); }, kStartMs)
        || !Alive(m_windowManager) || !m_probe->SyncWithWindowManager(kStartMs)) {
        *error = "openbox did not start (is the openbox package installed?) " + LogTail("openbox.log");
        return false;
    }
    return true;
}

bool PrivateXDisplay::AddTaskBar(const Options& options, std::string* error)
{
    // A zero or negative height means no task bar, which is success.
    if (options.taskBarHeight <= 0)
        return true;
    m_probe->AddTaskBar(options.width, options.height, options.taskBarHeight);
    // x, y, width and height of the expected work area; 1920x1080 with a 40-pixel bar gives {0, 0,
    // 1920, 1040}.
    const std::vector<uint32_t> expected = {0, 0, uint32_t(options.width),
                                            uint32_t(options.height - options.taskBarHeight)};
    if (!WaitUntil([&] {
            const std::vector<uint32_t> area = m_probe->Property(m_probe->Root(), "_NET_WORKAREA");
            // Only the first four values are compared, since _NET_WORKAREA holds one rectangle per
            // desktop.
            return area.size() >= 4 && std::vector<uint32_t>(area.begin(), area.begin() + 4) == expected;
        }, kStartMs)) {
        // The message lists the values read last, or none if the property is missing.
        std::string area;
        for (uint32_t v : m_probe->Property(m_probe->Root(), "_NET_WORKAREA"))
            area += " " + std::to_string(v);
        *error = "the window manager does not keep the task bar free; work area" + area;
        return false;
    }
    return true;
}
