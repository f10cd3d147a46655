#pragma once
// @short Gives a finished file its final name without ever replacing a file that holds that name.

#include <QByteArray>

/// Renames `from` to `to` (native paths) unless `to` exists, even as a link; false with errno set
/// otherwise. File systems without a no-replace rename get a hard link and the old name's removal.
bool MoveWithoutReplacing(const QByteArray& from, const QByteArray& to);
