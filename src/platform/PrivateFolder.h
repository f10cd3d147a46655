#pragma once
// @short Folders only this user can enter: the check and the making, shared by every private folder.

#include <QByteArray>

/// True when `path` is a real folder (never a link) owned by this user, with mode 0700.
bool IsPrivateFolder(const QByteArray& path);

/// Makes `path` a 0700 folder when it is missing; true when it then is a private folder. A name held
/// by anything else (a link, a file, a folder of another user or open to others) is refused as it is.
bool MakePrivateFolder(const QByteArray& path);
