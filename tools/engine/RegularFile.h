#pragma once
// @short Reads a file the exporter left for the engine only when it is a regular file of bounded
// size, so that a FIFO, a device or a huge file in its place can neither stall nor flood the engine.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace engine {

/// The whole file, or nothing when it cannot be opened, is no regular file, holds more than
/// `maxBytes` or cannot be read to the size it had when opened.
std::optional<QByteArray> ReadRegularFile(const QString& path, qint64 maxBytes);

} // namespace engine
