#pragma once
// @short Writes one message as an Outlook item file: a compound file of property streams, recipient,
// attachment and embedded-message storages and the named-property mapping, all strings in Unicode.

#include "store/writer/StoreBuilder.h"

#include <QString>

namespace storewriter {

/// Writes `message` as an Outlook item file (a compound file) at `path`.
/// The file is written beside `path` and renamed into place only when complete, so `path` never
/// holds a half-written file; an existing file there is replaced. On failure (a folder that cannot
/// be written, a full disk, a value too large for the format) returns false and, when `error` is
/// given, says why.
bool WriteMsgFile(const QString& path, const storewriter::SMessage& message, QString* error = nullptr);

} // namespace storewriter
