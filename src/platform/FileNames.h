#pragma once
// @short File names are bytes: a reversible mapping between a name's bytes and the string that holds it.

#include <QByteArray>
#include <QString>

/// The string for a file name's bytes: UTF-8 where the bytes are valid UTF-8, and each byte that is
/// not part of a valid sequence as the lone surrogate U+DC00 + byte (the escaping other tools use),
/// so that EncodeFileName gives the same bytes back. Qt's own QFile::decodeName replaces such bytes,
/// which loses the name.
QString DecodeFileName(const QByteArray& bytes);

/// The bytes of a name or path that DecodeFileName made (escaped bytes back to themselves); use it
/// wherever a path reaches the system.
QByteArray EncodeFileName(const QString& name);

/// A name or path as the user sees it: escaped bytes become the replacement character U+FFFD.
QString DisplayFileName(const QString& name);

/// The real path of a folder that Qt's file classes gave with replacement characters in place of
/// bytes that are not UTF-8: each such part is matched against its folder's entries and, when one
/// entry alone matches, replaced by that entry's escaped name. A path without replacement
/// characters, or one whose part cannot be told, comes back unchanged.
QString ResolveReplacedPath(const QString& path);
