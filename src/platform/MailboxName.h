#pragma once
// @short Folder names as a Maildir++ store keeps them on disk (modified UTF-7, with Dovecot's escapes),
// so that any name is one plain file-system name.

#include <QByteArray>
#include <QString>

/// One folder name in modified UTF-7, as IMAP names are kept. "." (the Maildir++ hierarchy
/// separator), "/" (the file system's), "\\" and a leading "~" are then escaped as "\\" and two hex
/// digits, as Dovecot's list-escape form has them, so the result never holds a separator and can
/// never name a parent folder or a path.
QByteArray EncodeMailboxName(const QString& name);

/// The name `encoded` stands for. A name that is not valid modified UTF-7 (made by a program that
/// stores raw UTF-8, say) is read as UTF-8, its escapes undone.
QString DecodeMailboxName(const QByteArray& encoded);

/// What the encoded form of the shortest name FitMailboxName gives takes: "_~" and the mark.
inline constexpr qsizetype kShortestFittedMailboxName = 10;

/// `name` itself when it is not empty and its encoded form takes at most `bytes`; otherwise a name
/// whose encoded form does: as much of `name` as fits ("_" for none of it), "~" and the name's mark,
/// so that the same name is always shortened alike and names that differ stay apart. Empty when not
/// even the shortest form fits.
QString FitMailboxName(const QString& name, qsizetype bytes);
