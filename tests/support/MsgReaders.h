#pragma once
// @short Reads Outlook item files with the independent readers msgconvert and olefile, for tests.

#include <QByteArray>
#include <QMap>
#include <QString>

namespace testsupport {

/// The internet message msgconvert makes of an item file; empty (with `log` saying why) when it fails.
QByteArray MsgconvertToEml(const QString& msgPath, QString* log = nullptr);
bool HaveMsgconvert();

/// A compound file as olefile reads it, in its strict mode.
struct SOleFile {
    bool ok = false;
    QString log;
    QString rootClassId;                     ///< "00020D0B-0000-0000-C000-000000000046" form
    QMap<QString, QString> storageClassIds;  ///< storage path ("a/b") to its class id
    QMap<QString, QByteArray> streams;       ///< stream path ("a/b/c") to its bytes
};
SOleFile ReadOleFile(const QString& path);
/// A Python 3 that has olefile, or empty.
QString OlefilePython();

} // namespace testsupport
