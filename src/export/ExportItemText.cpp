// The item text and kind word of a converted message.
#include "export/StoreExporter.h"

#include "export/ItemRecords.h"

namespace {
constexpr quint16 kPropMessageClass = 0x001A;
}

// Only journal, task, appointment, contact and distribution-list items get a text and kind word;
// any other kind returns early and leaves both header fields as they were.
void CStoreExporter::FormatItemText(const CPropList& list)
{
    const int kind = GetItemKind(list.GetString(kPropMessageClass, false));
    QString text;
    switch (kind) {
    case kItemJournal: text = FormatJournal(list); break;
    case kItemTask: text = FormatTask(list); break;
    case kItemAppointment: text = FormatAppointment(list); break;
    case kItemContact:
    // A distribution list is formatted with the contact formatter, the same as a contact.
    case kItemDistList: text = FormatContact(list); break;
    default: return;
    }
    m_itemHeader.itemText = text;
    m_itemHeader.kindWord = GetKindWord(kind);
}
