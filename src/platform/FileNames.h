#pragma once
// @short File names are bytes: a reversible mapping between a name's bytes and the string that holds it.

#include <QByteArray>
#include <QString>

struct stat;

/// The string for a file name's bytes: UTF-8 where the bytes are valid UTF-8, and each byte that is
/// not part of a valid sequence as the lone surrogate U+DC00 + byte (the escaping other tools use),
/// so that EncodeFileName gives the same bytes back. Qt's own QFile::decodeName replaces such bytes,
/// which loses the name.
QString DecodeFileName(const QByteArray& bytes);

/// The bytes of a name or path that DecodeFileName made (escaped bytes back to themselves); use it
/// wherever a path reaches the system.
QByteArray EncodeFileName(const QString& name);

/// Opens the regular file at `path` for reading, by its real bytes and without blocking on a FIFO
/// named like it; -1 (with errno saying why) when it cannot be opened or is no regular file. `st`
/// receives the file's state.
int OpenRegularFile(const QString& path, struct stat& st);

/// A name or path as the user sees it: escaped bytes become the replacement character U+FFFD.
QString DisplayFileName(const QString& name);

/// Eight hex digits made from the whole of a folder name: a name cut short to fit keeps them, so
/// that long names that differ stay apart and the same name is always cut alike.
QString NameMark(const QString& name);
