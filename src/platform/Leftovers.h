#pragma once
// @short The marked leftovers of runs that are gone: entries a run holds under the kernel's lock while
// it lives, found and removed once nobody holds them.

#include <QByteArray>
#include <QString>

#include <functional>

#include <sys/stat.h>

/// Whether two stats are of one file.
inline bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

enum class LeftoverKind { File, Folder };

/// Goes through `folder` for the entries of `kind` (never a link) that this user owns, whose name
/// `isMarked` calls one of this program's, and that nobody holds locked (flock), and has
/// `remove(folderFd, name)` remove each while holding its lock, once its name is seen to be still its
/// own: an entry its run has just made, locked or renamed is never taken. The names are gathered
/// before any is removed. Returns how many were removed.
int RemoveUnlockedLeftovers(const QString& folder, LeftoverKind kind, bool (*isMarked)(const QByteArray& name),
                            const std::function<bool(int folderFd, const char* name)>& remove);
