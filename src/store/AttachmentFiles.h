#pragma once
// @short Turns an attachment's stored name into a file of its own inside the work folder.

#include "platform/WholeFiles.h"

#include <QString>

/// The file name an attachment's stored name may be written under: its last path component (after
/// '/' or '\\'), without control characters or surrounding blanks, at most 240 bytes with its
/// extension kept. Empty when nothing usable remains ("", ".", "..").
QString SafeAttachmentBaseName(const QString& name);

/// Creates a new file for the attachment `name` in `folder` (which ends with '/') and opens it in
/// `file` for writing. An existing file is never replaced or followed: a taken name becomes
/// "name (2).ext", "name (3).ext" and so on, and an unusable name a new GUID + ".Bin". Returns the
/// file's path, or empty text when no file could be created (`file` then says why).
QString CreateAttachmentFile(const QString& folder, const QString& name, CFileWriter& file);
