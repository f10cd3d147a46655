#pragma once
// @short Writes one message as an Outlook item file: a compound file of property streams, recipient,
// attachment and embedded-message storages and the named-property mapping, all strings in Unicode.

#include "store/writer/StoreBuilder.h"

#include <QByteArray>
#include <QString>

namespace storewriter {

/// The start of the hidden name under which the item file for `path` is written, in the same
/// folder, until it is whole: a mark of this writer's own and a hash of `runMark` and the target's
/// name. Nobody else's file begins so; whoever knows both can find what a writer that died left.
QByteArray MsgPartFilePrefix(const QString& path, const QString& runMark);
/// Whether the file name `name` is one a writer gives a part-file under `prefix`.
bool IsMsgPartFileName(const QByteArray& name, const QByteArray& prefix);

/// Writes `message` as an Outlook item file (a compound file) at `path`.
/// The file is written beside `path` under a new name of MsgPartFilePrefix(path, runMark) and renamed
/// into place only when complete, so `path` never holds a half-written file; an existing file there
/// is replaced, and no other is touched. On failure (a folder that cannot be written, a full disk, a
/// value too large for the format) returns false and, when `error` is given, says why.
bool WriteMsgFile(const QString& path, const storewriter::SMessage& message, QString* error = nullptr,
                  const QString& runMark = QString());

} // namespace storewriter
