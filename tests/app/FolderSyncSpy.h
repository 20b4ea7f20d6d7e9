#pragma once

#include <QString>

#include <functional>

// Sees every fsync of a folder made in this test program, before it is made:
// the program's own fsync takes the place of the C library's and passes each
// call on to it.
class FolderSyncSpy {
public:
    explicit FolderSyncSpy(std::function<void(const QString& folder)> onSync);
    ~FolderSyncSpy();
    FolderSyncSpy(const FolderSyncSpy&) = delete;
    FolderSyncSpy& operator=(const FolderSyncSpy&) = delete;
};
