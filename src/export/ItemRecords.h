#pragma once
// @short Item kinds, kind words and the "<ITEM>" field-record text of contacts, tasks, journal entries
// and appointments.

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <optional>

class CNamedPropMap;
class CPropList;

/// Item kinds as the list, the preview and the exporter share them.
enum ItemKind : int {
    kItemMail = 0,
    kItemJournal = 6,
    kItemTask = 7,
    kItemAppointment = 8,
    kItemContact = 9,
    kItemStickyNote = 10,
    kItemDistList = 11,
};

/// The item kind of a message class (any class not recognised is mail).
int GetItemKind(const QString& messageClass);
/// The kind word of an item kind: "EMAIL", "JOURNAL", "TASK", "CALENDER" or "CONTACT".
QString GetKindWord(int kind);

/// One field line of an item text. Export mode: "<ITEM>label : value</ITEM>\r\n"; list mode:
/// "label : value\r\n". An empty value gives no line.
QString AppendTextRecord(const QString& text, const QString& value, const QString& label, bool exportMode);
/// An integer line, written in export mode only, 0 included.
QString AppendIntegerRecord(const QString& text, qint32 value, const QString& label, bool exportMode);
/// A flag line ("1"), written in export mode only and only for a non-zero flag.
QString AppendFlagRecord(const QString& text, quint8 flag, const QString& label, bool exportMode);

/// The id under which a named property is stored: ids below 0x8000 are plain tags and read as they are;
/// a named id goes through `map`. A map filled from the store that does not hold the id means the store
/// has no such property (none); an empty map leaves the id as it is.
std::optional<quint16> MapNamedId(const CNamedPropMap& map, quint16 id);

/// Field values of a message, the id going through `map` as MapNamedId says; a missing property gives
/// an empty text, 0 or an unset flag. Dates come as a decimal FILETIME in export mode, as local time text
/// in list mode.
QString ReadItemText(const CPropList& list, const CNamedPropMap& map, quint16 id);
QString ReadItemDate(const CPropList& list, const CNamedPropMap& map, quint16 id, bool exportMode);
/// A 4-byte value as a signed integer, else 0.
qint32 ReadItemInteger(const CPropList& list, const CNamedPropMap& map, quint16 id);
/// 1 when the value (a boolean of at most 4 bytes) has a non-zero first byte, else 0.
quint8 ReadItemFlag(const CPropList& list, const CNamedPropMap& map, quint16 id);

/// Number of "</ITEM>" marks in an item text.
int CountItemRecords(const QString& text);
/// The `index`-th record (counted by its "<ITEM>" mark) without its tags; empty when there is none.
QString GetItemRecord(const QString& text, int index);
/// Cuts a record before its first "</ITEM>" and removes every remaining "<ITEM>" and "</ITEM>".
QString StripItemTags(QString record);
/// Label and value of a record, split at its first " : "; both empty when there is none.
void SplitItemRecord(const QString& record, QString& label, QString& value);
/// A decimal FILETIME as local time "%a %m/%d/%Y %H:%M %p"; empty when it is no date after 1900.
QString FormatRecordDate(const QString& value);
/// Rebuilds an export-mode item text record by record, turning the start, end, due, anniversary and
/// birthday FILETIMEs into readable dates. Text outside the records is dropped.
QString FormatItemRecords(const QString& itemText);

/// A UTC FILETIME as local date and time; when it is no valid date after 1900, the current one.
QDateTime FileTimeToDate(qint64 fileTime);
/// The local date and time of a UTC FILETIME; none when it does not convert or lies in 1900 or earlier.
std::optional<QDateTime> FileTimeToLocal(qint64 fileTime);
/// Local date and time as "%a %m/%d/%Y %H:%M %p" in the current locale.
QString FormatLocalDate(const QDateTime& local);

/// Empty when the text holds nothing but U+0001, tabs, line breaks, blanks, "#", "&", ".", "0" and ";"
/// (a body with no content of its own); otherwise the text unchanged.
QString ClearBlankText(const QString& text);
