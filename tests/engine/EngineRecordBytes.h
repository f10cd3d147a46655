#pragma once
// @short The exporter's records to the engine, laid out byte for byte, for tests that speak to it
// directly (and can break the layout on purpose).

#include <QByteArray>
#include <QString>
#include <QtEndian>

namespace enginetest {

/// Puts `text` and its NUL into the field of `units` at `offset`; a text as long as the field or
/// longer fills it with no NUL.
inline void PutText(QByteArray& record, int offset, int units, const QString& text)
{
    for (int i = 0; i < units; ++i) {
        const quint16 unit = i < text.size() ? text.at(i).unicode() : 0;
        qToLittleEndian<quint16>(unit, record.data() + offset + 2 * i);
        if (i >= text.size())
            break;
    }
}

inline QByteArray OpenRecordBytes(const QString& destination, const QString& storeName)
{
    QByteArray r(3042, '\x5A'); // bytes after a NUL carry no meaning: not cleared
    PutText(r, 0, 260, destination);
    PutText(r, 520, 260, storeName);
    PutText(r, 1040, 500, QString());
    PutText(r, 2040, 500, QString());
    r[3040] = 0;
    return r;
}

inline QByteArray FolderRecordBytes(const QString& path, quint32 type)
{
    QByteArray r(10004, '\x5A');
    PutText(r, 0, 5000, path);
    qToLittleEndian<quint32>(type, r.data() + 10000);
    return r;
}

inline QByteArray ItemRecordBytes(const QString& folder, const QString& msgPath = QString())
{
    QByteArray r(1200, '\x5A');
    PutText(r, 0, 300, folder);
    PutText(r, 600, 300, msgPath);
    return r;
}

/// A text field as UTF-16LE bytes, as the reports carry them.
inline QString ReportText(const QByteArray& report, int offset, int units)
{
    QString text;
    for (int i = 0; i < units; ++i) {
        const quint16 unit = qFromLittleEndian<quint16>(report.constData() + offset + 2 * i);
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    return text;
}

} // namespace enginetest
