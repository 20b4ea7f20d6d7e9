/*
 * Stands in for fsync in this program: a call on a folder's descriptor first hands that folder's
 * path, read through /proc/self/fd, to the current watcher, then goes on to the next fsync.
 */
#include "FolderSyncSpy.h"

#include <QFile>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// There is one watcher for the whole program: a second spy replaces the first, and destroying
// either one clears it.
std::function<void(const QString&)>& Watcher()
{
    static std::function<void(const QString&)> watcher;
    return watcher;
}

}  // namespace

FolderSyncSpy::FolderSyncSpy(std::function<void(const QString& folder)> onSync)
{
    Watcher() = std::move(onSync);
}

FolderSyncSpy::~FolderSyncSpy()
{
    Watcher() = nullptr;
}

extern "C" int fsync(int fd)
{
    using Fsync = int (*)(int);
    static const Fsync next = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    struct stat st {};
    if (Watcher() && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
        Watcher()(QFile::symLinkTarget(QString("/proc/self/fd/%1").arg(fd)));
    return next(fd);
}
