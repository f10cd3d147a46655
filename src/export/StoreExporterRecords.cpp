// Field lines of items and the task, journal and appointment texts.
#include "export/StoreExporter.h"

#include <QLatin1StringView>

namespace {

// Chooses which reader FormatFields calls for a field and which Add method turns its value into a
// record.
enum class FieldValue { Text, Date, Integer, Flag };

// One output record: its label text, the named-property id looked up through the item kind's map,
// and the kind of value.
struct Field {
    const char* label;
    quint16 id;
    FieldValue value;
};

// Rows are emitted in table order, so reordering a row reorders the exported lines.
constexpr Field kTaskFields[] = {
    {"START DATE", 0x8104, FieldValue::Date},
    {"DUE DATE", 0x8105, FieldValue::Date},
    {"COMPLETED DATE", 0x810F, FieldValue::Date},
    {"LAST UPDATED", 0x8115, FieldValue::Date},
    {"TASK OWNER", 0x811F, FieldValue::Text},
    {"TASK ASSIGNER", 0x8121, FieldValue::Text},
    {"TASK LAST USER", 0x8122, FieldValue::Text},
    {"TASK LAST DELEGATE", 0x8125, FieldValue::Text},
    {"TASK ROLE", 0x8127, FieldValue::Text},
};

constexpr Field kJournalFields[] = {
    {"START TIME", 0x8706, FieldValue::Date},
    {"END TIME", 0x8708, FieldValue::Date},
    {"TYPE DESCRIPTION", 0x8712, FieldValue::Text},
    {"COMPANY", 0x3A16, FieldValue::Text},
    {"CATAGORIES", 0x2328, FieldValue::Text},
    {"Contact Name", 0x3303, FieldValue::Text},
};

// Shared between the table row and FormatAppointment's separate read into m_appointmentStart, so
// both use the same id.
constexpr quint16 kAppointmentStartId = 0x820D;
// In export mode, Show As and LABEL are formatted twice: once as an integer record from the table
// and once as a plain line from the tables below.
constexpr quint16 kShowAsId = 0x8205;
constexpr quint16 kLabelId = 0x8214;

constexpr Field kAppointmentFields[] = {
    {"START TIME", kAppointmentStartId, FieldValue::Date},
    {"END TIME", 0x820E, FieldValue::Date},
    {"Location", 0x8208, FieldValue::Text},
    {"Meeting Url", 0x8209, FieldValue::Text},
    {"Time Zone", 0x8234, FieldValue::Text},
    {"All Attendees", 0x8238, FieldValue::Text},
    {"To Attendees", 0x823B, FieldValue::Text},
    {"CC Attendees", 0x823C, FieldValue::Text},
    {"Net Meeting Server", 0x8242, FieldValue::Text},
    {"Net Meeting Organizer Alias", 0x8243, FieldValue::Text},
    {"Net Meeting Document Path Name", 0x8247, FieldValue::Text},
    {"Net Show URL", 0x8248, FieldValue::Text},
    {"Conference Server Password", 0x8249, FieldValue::Text},
    {"Appointment Reply Name", 0x8230, FieldValue::Text},
    {"Recurrence Pattern", 0x8232, FieldValue::Text},
    {"Show As", kShowAsId, FieldValue::Integer},
    {"LABEL", kLabelId, FieldValue::Integer},
    {"Send As ICAL Boolean", 0x8200, FieldValue::Flag},
    {"Exceptional Body", 0x8206, FieldValue::Flag},
    {"Forward Instance", 0x820A, FieldValue::Flag},
    {"Exceptional Attendees", 0x822B, FieldValue::Flag},
    {"Auto Fill Location", 0x823A, FieldValue::Flag},
    {"Is an online meeting", 0x8240, FieldValue::Flag},
    {"Net meeting auto start", 0x8244, FieldValue::Flag},
    {"Conference server allow", 0x8246, FieldValue::Flag},
    {"Appointment counter proposal", 0x8257, FieldValue::Flag},
    {"Appointment Not Allow Propose", 0x825A, FieldValue::Flag},
};

// Indexed by the stored value, so 0 gives the first line and 3 the last.
const char* const kShowAsLines[] = {"Show As: Free\r\n", "Show As: Tentative\r\n", "Show As: Busy\r\n",
                                    "Show As: Out Of Office\r\n"};

const char* const kLabelLines[] = {
    "LABEL: None\r\n",     "LABEL: Importent\r\n",       "LABEL: Business\r\n",  "LABEL: Personal\r\n",
    "LABEL: Vacation\r\n", "LABEL: Must Attend\r\n",     "LABEL: Travel Request\r\n", "LABEL: Need Prep\r\n",
    "LABEL: Birthday\r\n", "LABEL: Anniversary\r\n",     "LABEL: Phone Call\r\n",
};

// Returns the line at index value, or an empty string when value is negative or not below N. For
// example, value 4 with the four Show As lines adds nothing.
template<std::size_t N>
QString PlainLine(const char* const (&lines)[N], qint32 value)
{
    return value >= 0 && std::size_t(value) < N ? QString::fromLatin1(lines[value]) : QString();
}

} // namespace

// Each reader first maps the id through the given map. An id the map does not hold yields an empty
// string, 0 or flag 0 instead of a read.
QString ReadItemText(const CPropList& list, const CNamedPropMap& map, quint16 id)
{
    const std::optional<quint16> storeId = MapNamedId(map, id);
    return storeId ? list.GetString(*storeId, false) : QString();
}

QString ReadItemDate(const CPropList& list, const CNamedPropMap& map, quint16 id, bool exportMode)
{
    const std::optional<quint16> storeId = MapNamedId(map, id);
    return storeId ? list.GetTimeText(*storeId, exportMode) : QString();
}

// An unmapped id and a stored 0 both give 0, so an unmapped Show As still prints the Free line in
// export mode.
qint32 ReadItemInteger(const CPropList& list, const CNamedPropMap& map, quint16 id)
{
    const std::optional<quint16> storeId = MapNamedId(map, id);
    return storeId ? list.GetLong(*storeId) : 0;
}

quint8 ReadItemFlag(const CPropList& list, const CNamedPropMap& map, quint16 id)
{
    const std::optional<quint16> storeId = MapNamedId(map, id);
    const PropEntry* entry = storeId ? list.Find(*storeId) : nullptr;
    // A property context keeps booleans as 4 bytes whose first byte holds the value.
    if (!entry || entry->size == 0 || entry->size > 4)
        return 0;
    // For example, bytes 01 00 00 00 give 1; any nonzero first byte gives 1, whatever the rest.
    return entry->data.at(0) != 0 ? 1 : 0;
}

// Each Add method hands the text so far to the matching Append function with the exporter's export
// mode and returns the extended text.
QString CStoreExporter::AddTextField(const QString& text, const QString& value, const QString& label) const
{
    return AppendTextRecord(text, value, label, IsExportMode());
}

QString CStoreExporter::AddIntegerField(const QString& text, qint32 value, const QString& label) const
{
    return AppendIntegerRecord(text, value, label, IsExportMode());
}

QString CStoreExporter::AddFlagField(const QString& text, quint8 flag, const QString& label) const
{
    return AppendFlagRecord(text, flag, label, IsExportMode());
}

namespace {

// Starts from an empty text and threads it through one Add call per field, so the result holds the
// records of fields[0] to fields[count-1] in order. A count of 0 gives an empty string.
QString FormatFields(const CStoreExporter& exporter, const CPropList& list, const CNamedPropMap& map,
                     const Field* fields, std::size_t count)
{
    QString text;
    for (std::size_t i = 0; i < count; ++i) {
        const Field& f = fields[i];
        const QString label = QString::fromLatin1(f.label);
        switch (f.value) {
        case FieldValue::Text:
            text = exporter.AddTextField(text, ReadItemText(list, map, f.id), label);
            break;
        case FieldValue::Date:
            // Dates are read as text in the exporter's mode and then recorded like any text field.
            text = exporter.AddTextField(text, ReadItemDate(list, map, f.id, exporter.IsExportMode()), label);
            break;
        case FieldValue::Integer:
            text = exporter.AddIntegerField(text, ReadItemInteger(list, map, f.id), label);
            break;
        case FieldValue::Flag:
            text = exporter.AddFlagField(text, ReadItemFlag(list, map, f.id), label);
            break;
        }
    }
    return text;
}

} // namespace

QString CStoreExporter::FormatTask(const CPropList& list) const
{
    // The start date is read through the task map only: under its own id a store keeps some other
    // named property.
    return FormatFields(*this, list, m_taskMap, kTaskFields, std::size(kTaskFields));
}

QString CStoreExporter::FormatJournal(const CPropList& list) const
{
    return FormatFields(*this, list, m_journalMap, kJournalFields, std::size(kJournalFields));
}

QString CStoreExporter::FormatAppointment(const CPropList& list)
{
    // The start value is stored on the exporter before the fields are formatted; without a mapping
    // it is 0.
    const std::optional<quint16> startId = MapNamedId(m_appointmentMap, kAppointmentStartId);
    m_appointmentStart = startId ? list.GetInteger(*startId) : 0;
    QString text = FormatFields(*this, list, m_appointmentMap, kAppointmentFields, std::size(kAppointmentFields));
    // Only in export mode are the readable Show As and LABEL lines appended, after all table
    // records.
    if (IsExportMode()) {
        text += PlainLine(kShowAsLines, ReadItemInteger(list, m_appointmentMap, kShowAsId));
        text += PlainLine(kLabelLines, ReadItemInteger(list, m_appointmentMap, kLabelId));
    }
    return text;
}
