#pragma once

#include <QString>

// What makes a file saved by renaming over its old one last through a power cut.
class FileSync {
public:
    // A rename or a removal in a folder is durable only once the folder itself
    // is synced. False (errno set) when the folder can't be opened or synced.
    static bool SyncFolder(const QString& folder);
};
