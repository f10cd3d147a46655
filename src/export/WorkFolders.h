#pragma once
// @short The folders the exporter writes its intermediate files to, and the folder and file
// utilities it uses.

#include <QString>

/// Creates every folder along `path` ('/'-separated; a trailing separator is allowed). Returns false,
/// creating nothing, when the path holds no separator; otherwise true, whatever each step gave.
bool CreateFolderPath(const QString& path);

/// Deletes `folder` with all its files and sub-folders, depth first. Symbolic links are removed as
/// links and never followed, so nothing outside the tree is touched; a `folder` that is itself a
/// link is left alone. Returns non-zero when the folder itself was removed, 0 otherwise (also for an
/// empty name).
int DeleteFolderTree(const QString& folder);

/// Deletes everything inside `folder` as DeleteFolderTree does, but keeps the folder itself, so that
/// its permissions stay. Returns false when the folder cannot be opened (or is a link).
bool EmptyFolderTree(const QString& folder);

/// Creates `path` as a folder only this user can enter (0700), or accepts it when it already is one
/// (a real folder, not a link, owned by the user, closed to others).
bool CreatePrivateFolder(const QString& path);

/// The exporter's work folder, created if needed. A configured folder (with its trailing separator)
/// is created and returned unchanged. Otherwise the folder "tempjj32125/" in the user's temporary
/// folder, private to the user (0700, owned by the user, not a link); when that name is taken by
/// something else (another user's folder, a link, a folder others may write to) a fresh private
/// folder beside it is used for the rest of the process. Empty only when no private folder can be
/// made at all.
QString GetWorkFolder(const QString& configuredFolder = QString());

/// The program's own temporary folder, created if needed: "tabrix-temp-<user id>/" in the user's
/// temporary folder, private to the user (0700, owned by the user, not a link). The name is the same
/// in every process of the user, since the engine program finds the item header file there. Empty
/// when that name is taken by anything else: nothing may then be written there.
QString GetModuleTempFolder();

/// The private folder of one run of the engine titled `engineTitle`, inside the program's temporary
/// folder: the item header files of that run lie there, so that exports running at the same time
/// never read each other's. Made when missing unless `create` is false. Empty when it cannot be
/// had, or when the title is no plain file name.
QString GetEngineTempFolder(const QString& engineTitle, bool create = true);

/// Whether a copy may take the place of a file that stands under the target's name.
enum class CopyTarget { New, Replace };

/// Copies `source` to `target` as QFile::copy does (the target gets the source's permissions and
/// appears only once it is whole; an existing target is refused, or with `Replace` replaced by the
/// whole copy in one step), in pieces, so that the thread's keep-alive ticks while a large file is
/// copied. The copy is written under a hidden part-file name (platform/PartFiles), locked until it
/// has the target's name, so that what a process killed meanwhile leaves is known for its own. False when anything fails, with `failure` (when given) saying what and why; nothing of
/// the copy is left then, and a file that stood under the target's name stays as it was.
bool CopyFileWhole(const QString& source, const QString& target, QString* failure = nullptr,
                   CopyTarget mode = CopyTarget::New);
