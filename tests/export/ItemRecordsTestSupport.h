#pragma once
// Property lists and exporters for the item record tests.

#include "export/StoreExporter.h"
#include "views/ListModeGrid.h"

#include <QDateTime>
#include <QTimeZone>
#include <QtEndian>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace itemtest {

inline qint64 FileTime(const QDateTime& utc)
{
    return (utc.toMSecsSinceEpoch() + 11644473600000LL) * 10000;
}

inline qint64 FileTime(int year, int month, int day, int hour = 0, int minute = 0)
{
    return FileTime(QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc()));
}

inline void AddText(CPropList& list, quint16 id, const QString& text)
{
    list.AddEntry(id, PT_UNICODE, QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
}

inline void AddTime(CPropList& list, quint16 id, qint64 fileTime)
{
    QByteArray bytes(8, '\0');
    qToLittleEndian(fileTime, bytes.data());
    list.AddEntry(id, PT_SYSTIME, bytes);
}

inline void AddLong(CPropList& list, quint16 id, qint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    list.AddEntry(id, PT_LONG, bytes);
}

inline void AddBool(CPropList& list, quint16 id, bool value)
{
    // As a property context keeps a boolean: four bytes, the first holding the value.
    QByteArray bytes(4, '\0');
    bytes[0] = value ? 1 : 0;
    list.AddEntry(id, PT_BOOLEAN, bytes);
}

/// An exporter whose named-property maps a test can fill and whose mode it can switch.
class TestExporter : public CStoreExporter
{
public:
    CNamedPropMap& Tasks() { return m_taskMap; }
    CNamedPropMap& Journals() { return m_journalMap; }
    CNamedPropMap& Appointments() { return m_appointmentMap; }
    CNamedPropMap& Contacts() { return m_contactMap; }
    void ListMode(bool on) { SetListGrid(on ? &m_grid : nullptr); }

private:
    CListModeGrid m_grid;
};

} // namespace itemtest
