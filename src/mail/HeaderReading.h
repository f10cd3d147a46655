#pragma once
// @short Reading a message file's header alone, so that a huge message costs no more than a small one.

#include <QByteArray>
#include <QString>
#include <gmime/gmime.h>

/// The most header bytes read; a header block longer than this is read up to here.
inline constexpr qint64 kMaxHeaderBlockBytes = qint64(16) * 1024 * 1024;

/// The start of a regular file up to and with the empty line that ends its header (or its first
/// kMaxHeaderBlockBytes bytes, or all of a shorter file without one); empty when the file cannot be
/// read. A pipe never blocks.
QByteArray ReadHeaderBlockOf(const QString& path);

/// An address field of a message file as ReadEmlSummary gives it (the message objects' reading),
/// taken from the header alone; empty when the file cannot be read. Never raises.
QString ReadHeaderAddressText(const QString& path, GMimeAddressType type);
