// The contact field record: the item text of a contact or distribution list.
#include "export/StoreExporter.h"

namespace {

// One row of the contact table; FormatContact reads each row in table order, so the order of the
// rows is the order of the fields in the returned text.
struct ContactField {
    // Passed to AddTextField as the field's name, converted from Latin-1.
    const char* label;
    // The value read for the row. Two rows may share an id, such as BUSINESS and OFFICE TELEPHONE
    // NUMBER on 0x3A08; each row is read and added on its own under its own label.
    quint16 id;
    // The fallback is read only when the first read gives an empty text. It goes through the same
    // map choice as the first id, so a fallback from 0x8000 up is also looked up in the contact
    // map.
    quint16 fallbackId; // read when the first id gives an empty text; 0 for none
    // When true, the row is read with ReadItemDate, which also takes the export mode; when false,
    // it is read with ReadItemText.
    bool date;
};

// Ids from 0x8000 up are named properties of the contact map; the 0x3Axx ids are plain tags.
constexpr ContactField kContactFields[] = {
    {"YOMI COMPANY NAME", 0x8002, 0, false},
    {"FILE UNDER", 0x8005, 0, false},
    {"DEPARTMENT", 0x8010, 0, false},
    {"HOME ADDRESS", 0x801A, 0, false},
    {"WORK ADDRESS", 0x801B, 0, false},
    {"OTHER ADDRESS", 0x801C, 0, false},
    {"POSTAL ADDRESS ID", 0x8022, 0, false},
    {"HTML WEBPAGE", 0x802B, 0, false},
    {"YOMI FIRST NAME", 0x802C, 0, false},
    {"YOMI LAST NAME", 0x802D, 0, false},
    {"WORK ADDRESS STREET", 0x8045, 0, false},
    {"WORK ADDRESS CITY", 0x8046, 0, false},
    {"WORK ADDRESS STATE", 0x8047, 0, false},
    {"WORK ADDRESS POSTAL CODE", 0x8048, 0, false},
    {"WORK ADDRESS COUNTRY", 0x8049, 0, false},
    {"WORK ADDRESS POST OFFICE BOX", 0x804A, 0, false},
    {"CONTACT USER FIELD1", 0x804F, 0, false},
    {"CONTACT USER FIELD2", 0x8050, 0, false},
    {"CONTACT USER FIELD3", 0x8051, 0, false},
    {"CONTACT USER FIELD4", 0x8052, 0, false},
    {"DISTRIBUTION LIST", 0x8053, 0, false},
    {"INSTANT MESSAGING ADDRESS", 0x8062, 0, false},
    {"EMAIL1 DISPLAY NAME", 0x80A9, 0x8080, false},
    {"EMAIL1 ADDRESS TYPE", 0x8082, 0, false},
    {"EMAIL1 EMAIL ADDRESS", 0x8083, 0, false},
    {"EMAIL1 ORIGINAL DISPLAY NAME", 0x8084, 0, false},
    {"EMAIL1 EMAIL TYPE", 0x8087, 0, false},
    {"EMAIL2 DISPLAY NAME", 0x80AA, 0x8090, false},
    {"EMAIL2 ADDRESS TYPE", 0x8092, 0, false},
    {"EMAIL2 EMAIL ADDRESS", 0x8093, 0, false},
    {"EMAIL2 ORIGINAL DISPLAY NAME", 0x8094, 0, false},
    {"EMAIL3 DISPLAY NAME", 0x80AB, 0x80A0, false},
    {"EMAIL3 ADDRESS TYPE", 0x80A2, 0, false},
    {"EMAIL3 EMAIL ADDRESS", 0x80A3, 0, false},
    {"EMAIL3 ORIGINAL DISPLAY NAME", 0x80A4, 0, false},
    {"FAX1 ADDRESS TYPE", 0x80B2, 0, false},
    {"FAX1 EMAIL ADDRESS", 0x80B3, 0, false},
    {"FAX1 ORIGINAL DISPLAY NAME", 0x80B4, 0, false},
    {"FAX2 ADDRESS TYPE FAX2", 0x80C2, 0, false},
    {"FAX2 EMAIL ADDRESS FAX2", 0x80C3, 0, false},
    {"FAX2 ORIGINAL DISPLAY NAME FAX2", 0x80C4, 0, false},
    {"FAX3 ADDRESS TYPE FAX3 ADDRESS", 0x80D2, 0, false},
    {"FAX3 EMAIL ADDRESS FAX3", 0x80D3, 0, false},
    {"FAX3 ORIGINAL DISPLAY NAME", 0x80D4, 0, false},
    {"FREE BUSY LOCATION", 0x80D8, 0, false},
    {"HOME ADDRESS COUNTRY CODE", 0x80DA, 0, false},
    {"WORK ADDRESS COUNTRY CODE", 0x80DB, 0, false},
    {"OTHER ADDRESS COUNTRY CODE", 0x80DC, 0, false},
    {"ADDRESS COUNTRY CODE", 0x80DD, 0, false},
    {"ACCOUNT", 0x3A00, 0, false},
    {"CALLBACK TELEPHONE NUMBER", 0x3A02, 0, false},
    {"GENERATION", 0x3A05, 0, false},
    {"GIVEN NAME", 0x3A06, 0, false},
    {"GOVERNMENT ID NUMBER", 0x3A07, 0, false},
    {"BUSINESS TELEPHONE NUMBER", 0x3A08, 0, false},
    {"OFFICE TELEPHONE NUMBER", 0x3A08, 0, false},
    {"HOME TELEPHONE NUMBER", 0x3A09, 0, false},
    {"INITIALS", 0x3A0A, 0, false},
    {"KEYWORD", 0x3A0B, 0, false},
    {"LANGUAGE", 0x3A0C, 0, false},
    {"LOCATION", 0x3A0D, 0, false},
    {"MHS COMMON NAME", 0x3A0F, 0, false},
    {"ORGANIZATIONAL ID NUMBER", 0x3A10, 0, false},
    {"SURNAME", 0x3A11, 0, false},
    {"ORIGINAL DISPLAY NAME", 0x3A13, 0, false},
    {"POSTAL ADDRESS", 0x3A15, 0, false},
    {"COMPANY NAME", 0x3A16, 0, false},
    {"TITLE", 0x3A17, 0, false},
    {"DEPARTMENT NAME", 0x3A18, 0, false},
    {"OFFICE LOCATION", 0x3A19, 0, false},
    {"PRIMARY TELEPHONE NUMBER", 0x3A1A, 0, false},
    {"BUSINESS2 TELEPHONE NUMBER", 0x3A1B, 0, false},
    {"OFFICE2 TELEPHONE NUMBER", 0x3A1B, 0, false},
    {"MOBILE TELEPHONE NUMBER", 0x3A1C, 0, false},
    {"CELLULAR TELEPHONE NUMBER", 0x3A1C, 0, false},
    {"RADIO TELEPHONE NUMBER", 0x3A1D, 0, false},
    {"CAR TELEPHONE NUMBER", 0x3A1E, 0, false},
    {"OTHER TELEPHONE NUMBER", 0x3A1F, 0, false},
    {"TRANSMITABLE DISPLAY NAME", 0x3A20, 0, false},
    {"PAGER TELEPHONE NUMBER", 0x3A21, 0, false},
    {"BEEPER TELEPHONE NUMBER", 0x3A21, 0, false},
    {"PRIMARY FAX NUMBER", 0x3A23, 0, false},
    {"BUSINESS FAX NUMBER", 0x3A24, 0, false},
    {"HOME FAX NUMBER", 0x3A25, 0, false},
    {"COUNTRY", 0x3A26, 0, false},
    {"BUSINESS ADDRESS COUNTRY", 0x3A26, 0, false},
    {"LOCALITY", 0x3A27, 0, false},
    {"BUSINESS ADDRESS CITY", 0x3A27, 0, false},
    {"STATE OR PROVINCE", 0x3A28, 0, false},
    {"BUSINESS ADDRESS  STATE OR PROVINCE", 0x3A28, 0, false},
    {"STREET ADDRESS", 0x3A29, 0, false},
    {"BUSINESS ADDRESS STREET", 0x3A29, 0, false},
    {"POSTAL CODE", 0x3A2A, 0, false},
    {"BUSINESS ADDRESS POSTAL CODE", 0x3A2A, 0, false},
    {"POST OFFICE BOX", 0x3A2B, 0, false},
    {"BUSINESS ADDRESS POST OFFICE BOX", 0x3A2B, 0, false},
    {"TELEX NUMBER", 0x3A2C, 0, false},
    {"ISDN NUMBER", 0x3A2D, 0, false},
    {"ASSISTANT TELEPHONE NUMBER", 0x3A2E, 0, false},
    {"HOME2 TELEPHONE NUMBER", 0x3A2F, 0, false},
    {"ASSISTANT", 0x3A30, 0, false},
    {"HOBBIES", 0x3A43, 0, false},
    {"MIDDLE NAME", 0x3A44, 0, false},
    {"DISPLAY NAME PREFIX", 0x3A45, 0, false},
    {"PROFESSION", 0x3A46, 0, false},
    {"PREFERRED BY NAME", 0x3A47, 0, false},
    {"SPOUSE NAME", 0x3A48, 0, false},
    {"COMPUTER NETWORK NAME", 0x3A49, 0, false},
    {"CUSTOMER ID", 0x3A4A, 0, false},
    {"TTYTDD PHONE NUMBER", 0x3A4B, 0, false},
    {"FTP SITE", 0x3A4C, 0, false},
    {"MANAGER NAME", 0x3A4E, 0, false},
    {"NICKNAME", 0x3A4F, 0, false},
    {"PERSONAL HOME PAGE", 0x3A50, 0, false},
    {"BUSINESS HOME PAGE", 0x3A51, 0, false},
    {"COMPANY MAIN PHONE NUMBER", 0x3A57, 0, false},
    {"HOME ADDRESS CITY", 0x3A59, 0, false},
    {"HOME ADDRESS COUNTRY", 0x3A5A, 0, false},
    {"HOME ADDRESS POSTAL CODE", 0x3A5B, 0, false},
    {"HOME ADDRESS STATE OR PROVINCE", 0x3A5C, 0, false},
    {"HOME ADDRESS STREET", 0x3A5D, 0, false},
    {"HOME ADDRESS POST OFFICE BOX", 0x3A5E, 0, false},
    {"OTHER ADDRESS CITY", 0x3A5F, 0, false},
    {"OTHER ADDRESS COUNTRY", 0x3A60, 0, false},
    {"OTHER ADDRESS POSTAL CODE", 0x3A61, 0, false},
    {"OTHER ADDRESS STATE OR PROVINCE", 0x3A62, 0, false},
    {"OTHER ADDRESS STREET", 0x3A63, 0, false},
    {"OTHER ADDRESS POST OFFICE BOX", 0x3A64, 0, false},
    {"WEDDING_ANNIVERSARY", 0x3A41, 0, true},
    {"BIRTHDAY", 0x3A42, 0, true},
};

// Pins the row count. Adding or removing a row without changing this number stops the build.
static_assert(std::size(kContactFields) == 130);

} // namespace

// Builds the item text by reading every row of kContactFields from the property list and passing
// each value, with its label, to AddTextField. The result of each call is the text carried into
// the next one.
QString CStoreExporter::FormatContact(const CPropList& list) const
{
    // Read once and handed to every date read.
    const bool exportMode = IsExportMode();
    // An empty map for the plain tags, so that only ids from 0x8000 up are resolved through
    // m_contactMap. It must outlive the lambda, which holds it by reference; both live only within
    // this call.
    const CNamedPropMap noMap;
    auto read = [&](quint16 id, bool date) {
        // For example, 0x3A06 (GIVEN NAME) is read with noMap, and 0x8005 (FILE UNDER) with
        // m_contactMap.
        const CNamedPropMap& map = id >= 0x8000 ? m_contactMap : noMap;
        return date ? ReadItemDate(list, map, id, exportMode) : ReadItemText(list, map, id);
    };
    // Starts empty; AddTextField receives it and returns the grown text for each row.
    QString text;
    for (const ContactField& f : kContactFields) {
        QString value = read(f.id, f.date);
        // For example, EMAIL1 DISPLAY NAME reads 0x80A9 first and reads 0x8080 only when that is
        // empty. Rows whose fallbackId is 0 keep their empty value.
        if (value.isEmpty() && f.fallbackId != 0)
            value = read(f.fallbackId, f.date);
        // Called for every row, even when the value is still empty after the fallback.
        text = AddTextField(text, value, QString::fromLatin1(f.label));
    }
    return text;
}
