// The item text and kind word of a converted message.
#include "export/StoreExporter.h"

#include "export/ItemRecords.h"

namespace {
constexpr quint16 kPropMessageClass = 0x001A;
}

void CStoreExporter::FormatItemText(const CPropList& list)
{
    const int kind = GetItemKind(list.GetString(kPropMessageClass, false));
    QString word;
    switch (kind) {
    case 6: word = QStringLiteral("JOURNAL"); break;
    case 7: word = QStringLiteral("TASK"); break;
    case 8: word = QStringLiteral("CALENDER"); break;
    case 9:
    case 11: word = QStringLiteral("CONTACT"); break;
    default: return;
    }
    m_itemHeader.kindWord = word;
}
