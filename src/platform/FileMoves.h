#pragma once
// @short Gives a finished file its final name without ever replacing a file that holds that name.

#include <QByteArray>

#include <sys/types.h>

/// Renames `from` to `to` (native paths) unless `to` exists, even as a link; false with errno set
/// otherwise. File systems without a no-replace rename get a hard link and the old name's removal.
bool MoveWithoutReplacing(const QByteArray& from, const QByteArray& to);

/// The file a name stands for, so that a file put under the name later is told from the one before.
struct SFileIdentity
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
};

/// What stands under `path` (native) now; a link is itself, never what it points to.
SFileIdentity IdentityOf(const QByteArray& path);

/// Whether a regular file other than the one `before` names stands under `path` (native) now.
bool NewFileStandsAt(const QByteArray& path, const SFileIdentity& before);
