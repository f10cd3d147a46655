#pragma once
// @short Private temporary copies of message files: a folder only the user can enter, files only the user can read.

#include <QString>
#include <functional>

/// The user's own folder for preview copies below `tempFolder` (created 0700 when missing), with a
/// trailing separator; empty when no safe folder can be had (for example one owned by someone else).
QString PreviewCopyFolder(const QString& tempFolder);

/// Copies the regular file `from` to `to` as a 0600 file, replacing a file of that name; never
/// follows a symbolic link at `to` and never opens anything but a regular file at `from`. `wanted`,
/// when given, is asked every few megabytes; when it says no, the copy stops and fails.
bool CopyFilePrivately(const QString& from, const QString& to, const std::function<bool()>& wanted = {});
