/*
 * Turns an item's field records into message properties, chosen by its kind word. Each kind has a
 * table that maps record labels to a property: a plain tag or a named property in a property set,
 * plus the kind of value the text is parsed as. AddItemProperties picks the table and
 * CPropertyAdder::AddFields matches each record to its row. ValueOf then parses the text, and Add
 * appends the result to the message unless that property was already added. Values taken from the
 * records also yield derived properties such as task completion and durations. FileTimeText reads
 * FILETIME text into a UTC date for the time fields.
 */
#include "ItemProperties.h"

#include <QSet>
#include <QTimeZone>

using namespace storewriter;

namespace engine {
namespace {

enum class Kind { Text, Time, Integer, Flag };

/// A field record's label and the property it becomes: a named property of `set` (its long id), or
/// a plain tag when there is no set.
struct FieldProperty {
    const char* label;
    const QUuid* set;
    quint16 id;
    Kind kind;
};

// kTag marks a row as a plain tag; the other pointers name the property set that a named row
// belongs to.
const QUuid* const kTag = nullptr;
const QUuid* const kAddress = &propset::kAddress;
const QUuid* const kTask = &propset::kTask;
const QUuid* const kAppointment = &propset::kAppointment;
const QUuid* const kLog = &propset::kLog;

// This is the Unix epoch as a FILETIME, in 100-nanosecond ticks since 1601. FileTimeText subtracts
// it and divides by 10000 to get milliseconds since 1970.
constexpr qint64 kFileTimeUnixEpoch = 116444736000000000LL;

// Several labels share one id; for example, BUSINESS and OFFICE TELEPHONE NUMBER both map to
// 0x3A08. Add ignores an id it has already added, so whichever of these records comes first in the
// item wins.
const FieldProperty kContactProperties[] = {
    {"FILE UNDER", kAddress, 0x8005, Kind::Text},
    {"DEPARTMENT", kAddress, 0x8010, Kind::Text},
    {"HOME ADDRESS", kAddress, 0x801A, Kind::Text},
    {"WORK ADDRESS", kAddress, 0x801B, Kind::Text},
    {"OTHER ADDRESS", kAddress, 0x801C, Kind::Text},
    {"HTML WEBPAGE", kAddress, 0x802B, Kind::Text},
    {"YOMI FIRST NAME", kAddress, 0x802C, Kind::Text},
    {"YOMI LAST NAME", kAddress, 0x802D, Kind::Text},
    {"WORK ADDRESS STREET", kAddress, 0x8045, Kind::Text},
    {"WORK ADDRESS CITY", kAddress, 0x8046, Kind::Text},
    {"WORK ADDRESS STATE", kAddress, 0x8047, Kind::Text},
    {"WORK ADDRESS POSTAL CODE", kAddress, 0x8048, Kind::Text},
    {"WORK ADDRESS COUNTRY", kAddress, 0x8049, Kind::Text},
    {"WORK ADDRESS POST OFFICE BOX", kAddress, 0x804A, Kind::Text},
    {"CONTACT USER FIELD1", kAddress, 0x804F, Kind::Text},
    {"CONTACT USER FIELD2", kAddress, 0x8050, Kind::Text},
    {"CONTACT USER FIELD3", kAddress, 0x8051, Kind::Text},
    {"CONTACT USER FIELD4", kAddress, 0x8052, Kind::Text},
    {"DISTRIBUTION LIST", kAddress, 0x8053, Kind::Text},
    {"INSTANT MESSAGING ADDRESS", kAddress, 0x8062, Kind::Text},
    {"EMAIL1 DISPLAY NAME", kAddress, 0x8080, Kind::Text},
    {"EMAIL1 ADDRESS TYPE", kAddress, 0x8082, Kind::Text},
    {"EMAIL1 EMAIL ADDRESS", kAddress, 0x8083, Kind::Text},
    {"EMAIL1 ORIGINAL DISPLAY NAME", kAddress, 0x8084, Kind::Text},
    {"EMAIL2 DISPLAY NAME", kAddress, 0x8090, Kind::Text},
    {"EMAIL2 ADDRESS TYPE", kAddress, 0x8092, Kind::Text},
    {"EMAIL2 EMAIL ADDRESS", kAddress, 0x8093, Kind::Text},
    {"EMAIL2 ORIGINAL DISPLAY NAME", kAddress, 0x8094, Kind::Text},
    {"EMAIL3 DISPLAY NAME", kAddress, 0x80A0, Kind::Text},
    {"EMAIL3 ADDRESS TYPE", kAddress, 0x80A2, Kind::Text},
    {"EMAIL3 EMAIL ADDRESS", kAddress, 0x80A3, Kind::Text},
    {"EMAIL3 ORIGINAL DISPLAY NAME", kAddress, 0x80A4, Kind::Text},
    {"FAX1 ADDRESS TYPE", kAddress, 0x80B2, Kind::Text},
    {"FAX1 EMAIL ADDRESS", kAddress, 0x80B3, Kind::Text},
    {"FAX1 ORIGINAL DISPLAY NAME", kAddress, 0x80B4, Kind::Text},
    {"FAX2 ADDRESS TYPE FAX2", kAddress, 0x80C2, Kind::Text},
    {"FAX2 EMAIL ADDRESS FAX2", kAddress, 0x80C3, Kind::Text},
    {"FAX2 ORIGINAL DISPLAY NAME FAX2", kAddress, 0x80C4, Kind::Text},
    {"FAX3 ADDRESS TYPE FAX3 ADDRESS", kAddress, 0x80D2, Kind::Text},
    {"FAX3 EMAIL ADDRESS FAX3", kAddress, 0x80D3, Kind::Text},
    {"FAX3 ORIGINAL DISPLAY NAME", kAddress, 0x80D4, Kind::Text},
    {"FREE BUSY LOCATION", kAddress, 0x80D8, Kind::Text},
    {"HOME ADDRESS COUNTRY CODE", kAddress, 0x80DA, Kind::Text},
    {"WORK ADDRESS COUNTRY CODE", kAddress, 0x80DB, Kind::Text},
    {"OTHER ADDRESS COUNTRY CODE", kAddress, 0x80DC, Kind::Text},
    {"ADDRESS COUNTRY CODE", kAddress, 0x80DD, Kind::Text},
    {"ACCOUNT", kTag, 0x3A00, Kind::Text},
    {"CALLBACK TELEPHONE NUMBER", kTag, 0x3A02, Kind::Text},
    {"GENERATION", kTag, 0x3A05, Kind::Text},
    {"GIVEN NAME", kTag, 0x3A06, Kind::Text},
    {"GOVERNMENT ID NUMBER", kTag, 0x3A07, Kind::Text},
    {"BUSINESS TELEPHONE NUMBER", kTag, 0x3A08, Kind::Text},
    {"OFFICE TELEPHONE NUMBER", kTag, 0x3A08, Kind::Text},
    {"HOME TELEPHONE NUMBER", kTag, 0x3A09, Kind::Text},
    {"INITIALS", kTag, 0x3A0A, Kind::Text},
    {"KEYWORD", kTag, 0x3A0B, Kind::Text},
    {"LANGUAGE", kTag, 0x3A0C, Kind::Text},
    {"LOCATION", kTag, 0x3A0D, Kind::Text},
    {"MHS COMMON NAME", kTag, 0x3A0F, Kind::Text},
    {"ORGANIZATIONAL ID NUMBER", kTag, 0x3A10, Kind::Text},
    {"SURNAME", kTag, 0x3A11, Kind::Text},
    {"ORIGINAL DISPLAY NAME", kTag, 0x3A13, Kind::Text},
    {"POSTAL ADDRESS", kTag, 0x3A15, Kind::Text},
    {"COMPANY NAME", kTag, 0x3A16, Kind::Text},
    {"TITLE", kTag, 0x3A17, Kind::Text},
    {"DEPARTMENT NAME", kTag, 0x3A18, Kind::Text},
    {"OFFICE LOCATION", kTag, 0x3A19, Kind::Text},
    {"PRIMARY TELEPHONE NUMBER", kTag, 0x3A1A, Kind::Text},
    {"BUSINESS2 TELEPHONE NUMBER", kTag, 0x3A1B, Kind::Text},
    {"OFFICE2 TELEPHONE NUMBER", kTag, 0x3A1B, Kind::Text},
    {"MOBILE TELEPHONE NUMBER", kTag, 0x3A1C, Kind::Text},
    {"CELLULAR TELEPHONE NUMBER", kTag, 0x3A1C, Kind::Text},
    {"RADIO TELEPHONE NUMBER", kTag, 0x3A1D, Kind::Text},
    {"CAR TELEPHONE NUMBER", kTag, 0x3A1E, Kind::Text},
    {"OTHER TELEPHONE NUMBER", kTag, 0x3A1F, Kind::Text},
    {"TRANSMITABLE DISPLAY NAME", kTag, 0x3A20, Kind::Text},
    {"PAGER TELEPHONE NUMBER", kTag, 0x3A21, Kind::Text},
    {"BEEPER TELEPHONE NUMBER", kTag, 0x3A21, Kind::Text},
    {"PRIMARY FAX NUMBER", kTag, 0x3A23, Kind::Text},
    {"BUSINESS FAX NUMBER", kTag, 0x3A24, Kind::Text},
    {"HOME FAX NUMBER", kTag, 0x3A25, Kind::Text},
    {"COUNTRY", kTag, 0x3A26, Kind::Text},
    {"BUSINESS ADDRESS COUNTRY", kTag, 0x3A26, Kind::Text},
    {"LOCALITY", kTag, 0x3A27, Kind::Text},
    {"BUSINESS ADDRESS CITY", kTag, 0x3A27, Kind::Text},
    {"STATE OR PROVINCE", kTag, 0x3A28, Kind::Text},
    {"BUSINESS ADDRESS  STATE OR PROVINCE", kTag, 0x3A28, Kind::Text},
    {"STREET ADDRESS", kTag, 0x3A29, Kind::Text},
    {"BUSINESS ADDRESS STREET", kTag, 0x3A29, Kind::Text},
    {"POSTAL CODE", kTag, 0x3A2A, Kind::Text},
    {"BUSINESS ADDRESS POSTAL CODE", kTag, 0x3A2A, Kind::Text},
    {"POST OFFICE BOX", kTag, 0x3A2B, Kind::Text},
    {"BUSINESS ADDRESS POST OFFICE BOX", kTag, 0x3A2B, Kind::Text},
    {"TELEX NUMBER", kTag, 0x3A2C, Kind::Text},
    {"ISDN NUMBER", kTag, 0x3A2D, Kind::Text},
    {"ASSISTANT TELEPHONE NUMBER", kTag, 0x3A2E, Kind::Text},
    {"HOME2 TELEPHONE NUMBER", kTag, 0x3A2F, Kind::Text},
    {"ASSISTANT", kTag, 0x3A30, Kind::Text},
    {"WEDDING_ANNIVERSARY", kTag, 0x3A41, Kind::Time},
    {"BIRTHDAY", kTag, 0x3A42, Kind::Time},
    {"HOBBIES", kTag, 0x3A43, Kind::Text},
    {"MIDDLE NAME", kTag, 0x3A44, Kind::Text},
    {"DISPLAY NAME PREFIX", kTag, 0x3A45, Kind::Text},
    {"PROFESSION", kTag, 0x3A46, Kind::Text},
    {"PREFERRED BY NAME", kTag, 0x3A47, Kind::Text},
    {"SPOUSE NAME", kTag, 0x3A48, Kind::Text},
    {"COMPUTER NETWORK NAME", kTag, 0x3A49, Kind::Text},
    {"CUSTOMER ID", kTag, 0x3A4A, Kind::Text},
    {"TTYTDD PHONE NUMBER", kTag, 0x3A4B, Kind::Text},
    {"FTP SITE", kTag, 0x3A4C, Kind::Text},
    {"MANAGER NAME", kTag, 0x3A4E, Kind::Text},
    {"NICKNAME", kTag, 0x3A4F, Kind::Text},
    {"PERSONAL HOME PAGE", kTag, 0x3A50, Kind::Text},
    {"BUSINESS HOME PAGE", kTag, 0x3A51, Kind::Text},
    {"COMPANY MAIN PHONE NUMBER", kTag, 0x3A57, Kind::Text},
    {"HOME ADDRESS CITY", kTag, 0x3A59, Kind::Text},
    {"HOME ADDRESS COUNTRY", kTag, 0x3A5A, Kind::Text},
    {"HOME ADDRESS POSTAL CODE", kTag, 0x3A5B, Kind::Text},
    {"HOME ADDRESS STATE OR PROVINCE", kTag, 0x3A5C, Kind::Text},
    {"HOME ADDRESS STREET", kTag, 0x3A5D, Kind::Text},
    {"HOME ADDRESS POST OFFICE BOX", kTag, 0x3A5E, Kind::Text},
    {"OTHER ADDRESS CITY", kTag, 0x3A5F, Kind::Text},
    {"OTHER ADDRESS COUNTRY", kTag, 0x3A60, Kind::Text},
    {"OTHER ADDRESS POSTAL CODE", kTag, 0x3A61, Kind::Text},
    {"OTHER ADDRESS STATE OR PROVINCE", kTag, 0x3A62, Kind::Text},
    {"OTHER ADDRESS STREET", kTag, 0x3A63, Kind::Text},
    {"OTHER ADDRESS POST OFFICE BOX", kTag, 0x3A64, Kind::Text},
};

// When a COMPLETED DATE parses (0x810F), AddItemProperties also marks the task done.
const FieldProperty kTaskProperties[] = {
    {"START DATE", kTask, 0x8104, Kind::Time},
    {"DUE DATE", kTask, 0x8105, Kind::Time},
    {"COMPLETED DATE", kTask, 0x810F, Kind::Time},
    {"LAST UPDATED", kTask, 0x8115, Kind::Time},
    {"TASK OWNER", kTask, 0x811F, Kind::Text},
    {"TASK ASSIGNER", kTask, 0x8121, Kind::Text},
    {"TASK LAST USER", kTask, 0x8122, Kind::Text},
    {"TASK LAST DELEGATE", kTask, 0x8125, Kind::Text},
    {"TASK ROLE", kTask, 0x8127, Kind::Text},
};

// Labels are compared exactly, case included, so "Location" here does not match "LOCATION" in the
// contact table.
const FieldProperty kAppointmentProperties[] = {
    {"START TIME", kAppointment, 0x820D, Kind::Time},
    {"END TIME", kAppointment, 0x820E, Kind::Time},
    {"Location", kAppointment, 0x8208, Kind::Text},
    {"Meeting Url", kAppointment, 0x8209, Kind::Text},
    {"Time Zone", kAppointment, 0x8234, Kind::Text},
    {"All Attendees", kAppointment, 0x8238, Kind::Text},
    {"To Attendees", kAppointment, 0x823B, Kind::Text},
    {"CC Attendees", kAppointment, 0x823C, Kind::Text},
    {"Net Meeting Server", kAppointment, 0x8242, Kind::Text},
    {"Net Meeting Organizer Alias", kAppointment, 0x8243, Kind::Text},
    {"Net Meeting Document Path Name", kAppointment, 0x8247, Kind::Text},
    {"Net Show URL", kAppointment, 0x8248, Kind::Text},
    {"Conference Server Password", kAppointment, 0x8249, Kind::Text},
    {"Appointment Reply Name", kAppointment, 0x8230, Kind::Text},
    {"Recurrence Pattern", kAppointment, 0x8232, Kind::Text},
    {"Show As", kAppointment, 0x8205, Kind::Integer},
    {"LABEL", kAppointment, 0x8214, Kind::Integer},
    {"Send As ICAL Boolean", kAppointment, 0x8200, Kind::Flag},
    {"Exceptional Body", kAppointment, 0x8206, Kind::Flag},
    {"Forward Instance", kAppointment, 0x820A, Kind::Flag},
    {"Exceptional Attendees", kAppointment, 0x822B, Kind::Flag},
    {"Auto Fill Location", kAppointment, 0x823A, Kind::Flag},
    {"Is an online meeting", kAppointment, 0x8240, Kind::Flag},
    {"Net meeting auto start", kAppointment, 0x8244, Kind::Flag},
    {"Conference server allow", kAppointment, 0x8246, Kind::Flag},
    {"Appointment counter proposal", kAppointment, 0x8257, Kind::Flag},
    {"Appointment Not Allow Propose", kAppointment, 0x825A, Kind::Flag},
};

// START TIME and END TIME reuse the appointment table's labels but map into the journal set; only
// the kind word decides which table is read. COMPANY is the same tag as a contact's COMPANY NAME.
const FieldProperty kJournalProperties[] = {
    {"START TIME", kLog, 0x8706, Kind::Time},
    {"END TIME", kLog, 0x8708, Kind::Time},
    {"TYPE DESCRIPTION", kLog, 0x8712, Kind::Text},
    {"COMPANY", kTag, 0x3A16, Kind::Text},
};

// Derived properties that clients show beside the recorded ones.
constexpr quint16 kTaskStatus = 0x8101;      // 2: complete
constexpr quint16 kTaskPercentComplete = 0x8102;
constexpr quint16 kTaskComplete = 0x811C;
constexpr quint16 kAppointmentDuration = 0x8213; // minutes
constexpr quint16 kLogType = 0x8700;
constexpr quint16 kLogDuration = 0x8707;         // minutes

// The journal entry types a client knows; a description that names one also gives the type.
const char* const kLogTypes[] = {
    "Conversation", "Document", "E-mail Message", "Fax", "Letter", "Meeting", "Meeting cancellation",
    "Meeting request", "Meeting response", "Microsoft Office Access", "Microsoft Office Excel",
    "Microsoft PowerPoint", "Microsoft Word", "Note", "Phone call", "Remote session", "Task", "Task request",
    "Task response",
};

// Parses a record's text by its kind and returns nothing when the text does not parse, so that
// record is skipped. Text is taken as is, and Integer needs toInt to succeed: "5" gives 5, while
// "5.0" gives nothing. Flag is true for any nonzero integer, so "0" is false and "yes" is refused.
std::optional<SValue> ValueOf(Kind kind, const QString& text)
{
    bool ok = false;
    switch (kind) {
    case Kind::Text:
        return SValue::String(text);
    case Kind::Time: {
        const QDateTime t = FileTimeText(text);
        if (!t.isValid())
            return std::nullopt;
        return SValue::Time(t);
    }
    case Kind::Integer: {
        const int v = text.toInt(&ok);
        return ok ? std::optional<SValue>(SValue::Int32(v)) : std::nullopt;
    }
    case Kind::Flag: {
        const int v = text.toInt(&ok);
        return ok ? std::optional<SValue>(SValue::Bool(v != 0)) : std::nullopt;
    }
    }
    return std::nullopt;
}

// Appends properties to one message, tracking named ones by set and id and tags by id, so each is
// added at most once. It knows only what it appended itself, not what the message held before it
// was made.
class CPropertyAdder
{
public:
    explicit CPropertyAdder(SMessage& message) : m(message) {}

    void Add(const QUuid* set, quint16 id, const SValue& value)
    {
        // A repeat is dropped silently, so the first value added for a property is the one that
        // stays.
        if (set ? m_named.contains({*set, id}) : m_tags.contains(id))
            return;
        if (set) {
            m_named.insert({*set, id});
            m.named.append({*set, id, QString(), value});
        } else {
            m_tags.insert(id);
            m.props.append({id, value});
        }
    }
    /// Adds the fields named in `table`; returns the values that were taken, by id.
    QHash<quint16, SValue> AddFields(const FieldProperty* table, size_t count, const QList<ItemField>& fields)
    {
        // The result is keyed by id alone, without the set. It keeps the first parsed value for
        // each id, which matches what Add wrote.
        QHash<quint16, SValue> taken;
        for (const ItemField& f : fields) {
            // Only the first row with a matching label is tried. If its value does not parse, the
            // record is dropped without looking further. Records whose label matches no row are
            // ignored.
            for (size_t i = 0; i < count; ++i) {
                if (f.label != QLatin1String(table[i].label))
                    continue;
                if (const std::optional<SValue> v = ValueOf(table[i].kind, f.value)) {
                    Add(table[i].set, table[i].id, *v);
                    if (!taken.contains(table[i].id))
                        taken.insert(table[i].id, *v);
                }
                break;
            }
        }
        return taken;
    }

private:
    SMessage& m;
    QSet<QPair<QUuid, quint16>> m_named;
    QSet<quint16> m_tags;
};

// Returns whole minutes from start to end, truncated toward zero: 09:00 to 10:30 is 5400 seconds,
// or 90 minutes. An end before the start gives a negative count. Both values are expected to hold
// dates, as Kind::Time rows produce.
int Minutes(const SValue& start, const SValue& end)
{
    return int(start.value.toDateTime().secsTo(end.value.toDateTime()) / 60);
}

} // namespace

QDateTime FileTimeText(const QString& value)
{
    bool ok = false;
    // Surrounding spaces are allowed; zero, negative values and non-numbers give an invalid date.
    const qint64 fileTime = value.trimmed().toLongLong(&ok);
    if (!ok || fileTime <= 0)
        return QDateTime();
    // For example, 116444736000600000 minus the epoch is 600000 ticks, which is 60 ms after
    // 1970-01-01 UTC. Integer division drops any ticks below a whole millisecond.
    const QDateTime t = QDateTime::fromMSecsSinceEpoch((fileTime - kFileTimeUnixEpoch) / 10000, QTimeZone::utc());
    // Dates outside the years 1601 to 9999 are refused, as are values QDateTime cannot hold.
    if (!t.isValid() || t.date().year() < 1601 || t.date().year() > 9999)
        return QDateTime();
    return t;
}

void AddItemProperties(const QString& kindWord, const QList<ItemField>& fields, SMessage& message)
{
    // A new adder is made for each call, so repeats are caught only among the properties this item
    // adds.
    CPropertyAdder adder(message);
    // Any other kind word, EMAIL included, adds no properties from the fields.
    if (kindWord == QLatin1String("CONTACT")) {
        adder.AddFields(kContactProperties, std::size(kContactProperties), fields);
        // A contact's subject is the name a client shows for it.
        if (!message.subject.isEmpty())
            adder.Add(kTag, 0x3001, SValue::String(message.subject));
    } else if (kindWord == QLatin1String("TASK")) {
        const QHash<quint16, SValue> taken = adder.AddFields(kTaskProperties, std::size(kTaskProperties), fields);
        // A completed date that parsed sets status 2, percent complete 1.0 and the complete flag.
        // None of these ids is in the task table, so the adder always appends them.
        if (taken.contains(0x810F)) {
            adder.Add(kTask, kTaskStatus, SValue::Int32(2));
            adder.Add(kTask, kTaskPercentComplete, SValue::Double(1.0));
            adder.Add(kTask, kTaskComplete, SValue::Bool(true));
        }
    } else if (kindWord == QLatin1String("CALENDER")) {
        const QHash<quint16, SValue> taken =
            adder.AddFields(kAppointmentProperties, std::size(kAppointmentProperties), fields);
        // Duration is added only when both times parsed; from a START TIME of 09:00 to an END TIME
        // of 10:30 it is 90.
        if (taken.contains(0x820D) && taken.contains(0x820E))
            adder.Add(kAppointment, kAppointmentDuration, SValue::Int32(Minutes(taken[0x820D], taken[0x820E])));
    } else if (kindWord == QLatin1String("JOURNAL")) {
        const QHash<quint16, SValue> taken = adder.AddFields(kJournalProperties, std::size(kJournalProperties), fields);
        // The type is set only when the description equals one of kLogTypes exactly, so "Phone
        // call" sets it and "phone call" does not.
        if (taken.contains(0x8712)) {
            const QString description = taken[0x8712].value.toString();
            for (const char* type : kLogTypes)
                if (description == QLatin1String(type))
                    adder.Add(kLog, kLogType, SValue::String(description));
        }
        // Journal duration is worked out as for appointments, but from the journal's own start and
        // end times.
        if (taken.contains(0x8706) && taken.contains(0x8708))
            adder.Add(kLog, kLogDuration, SValue::Int32(Minutes(taken[0x8706], taken[0x8708])));
    }
}

} // namespace engine
