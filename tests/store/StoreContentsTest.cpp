// The folder list, folder messages and named-property maps of a hand-made store.

#include "MiniStore.h"

#include "export/StoreExporter.h"
#include "store/StoreReader.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace ministore;
using store::CryptMethod;
using store::StoreError;

namespace {

// Builds an in-memory store in both layouts, with a small folder tree, four messages and a
// name-to-id map, then reads it back. The first test checks the folder list order, names, classes,
// counts and parents, and which nodes count as folder messages. The second test reads the
// name-to-id entries and fills the per-set named-property maps from them. NameId and Folder pack
// the raw property data that BuildStore hands to the ministore Builder.
QByteArray NameId(quint32 propertyId, quint16 guidIndex, bool isString, quint16 propIndex)
{
    QByteArray e;
    Put32(e, 0, propertyId);
    // Packs the GUID index above a low string flag. Example: index 3 with no string gives 6, and
    // index 2 with a string gives 5.
    Put16(e, 4, quint16((guidIndex << 1) | (isString ? 1 : 0)));
    Put16(e, 6, propIndex);
    return e;
}

quint64 Folder(Builder& b, const QString& name, const QString& containerClass, quint32 count)
{
    // Writes the folder name, content count and, when given, the container class, which come back
    // as f.name, f.contentCount and f.containerClass.
    QList<PcProp> props{{0x3001, PT_UNICODE, U16(name)}, {0x3602, PT_LONG, Le32(count)}};
    if (!containerClass.isEmpty())
        props.append({0x3613, PT_UNICODE, U16(containerClass)});
    return b.AddHeap(PropertyContext(props));
}

QByteArray BuildStore(Layout l)
{
    Builder b(l, CryptMethod::Permute);
    b.AddNode(0x21, b.AddHeap(PropertyContext({{0x3001, PT_UNICODE, U16("My Store")}})), 0, 0);
    // The root 0x122 is its own parent, which the expected "0:::0:122" row reflects.
    b.AddNode(0x122, Folder(b, "", "", 0), 0, 0x122);
    b.AddNode(0x8022, Folder(b, "Top of Personal Folders", "", 0), 0, 0x122);
    b.AddNode(0x8042, Folder(b, "Search Root", "", 0), 0, 0x122);
    b.AddNode(0x80A2, Folder(b, "Calendar", "IPF.Appointment", 1), 0, 0x8022);
    // Inbox is added after Calendar yet listed before it, in line with the ascending nids 0x8082
    // and 0x80A2.
    b.AddNode(0x8082, Folder(b, "Inbox", "IPF.Note", 2), 0, 0x8022);
    b.AddNode(0x80C2, Folder(b, "Work", "IPF.Note", 0), 0, 0x8082);
    b.AddNode(0x80E3, Folder(b, "Search", "", 0), 0, 0x8042); // a search folder is not listed
    const quint64 msg = b.AddHeap(PropertyContext({{0x0037, PT_UNICODE, U16("m")}}));
    // All four messages share one property heap; only their nids and parent folders differ.
    b.AddNode(0x200024, msg, 0, 0x8082);
    b.AddNode(0x200044, msg, 0, 0x8082);
    b.AddNode(0x200068, msg, 0, 0x8082); // associated contents (type 8)
    b.AddNode(0x200084, msg, 0, 0x80A2);
    // Name-to-id map: GUID stream (Appointment, Task), entries, string stream.
    QByteArray guids(reinterpret_cast<const char*>(store::kPsetidAppointment), 16);
    guids.append(reinterpret_cast<const char*>(store::kPsetidTask), 16);
    QByteArray strings;
    // The string stream starts with a 4-byte length of 8, followed by "Keyw" in UTF-16, so offset
    // 0 names "Keyw".
    Put32(strings, 0, 8);
    strings.append(U16("Keyw"));
    // Index 3 is the first stream GUID (Appointment), 4 the second (Task) and 2 PS_PUBLIC_STRINGS.
    // Index 40 points past the two-GUID stream and is dropped. The string entry's property id 0 is
    // its offset into the string stream.
    QByteArray entries = NameId(0x820D, 3, false, 5) + NameId(0x8101, 4, false, 7) + NameId(0x8580, 2, false, 9)
        + NameId(0, 2, true, 11) + NameId(0x8223, 3, false, 12) + NameId(0x9999, 40, false, 13);
    b.AddNode(0x61,
              b.AddHeap(PropertyContext({{0x0001, PT_LONG, Le32(251)},
                                         {0x0002, PT_BINARY, guids},
                                         {0x0003, PT_BINARY, entries},
                                         {0x0004, PT_BINARY, strings}})),
              0, 0);
    return b.Finish();
}

} // namespace

TEST(StoreContents, FoldersParentsFirstWithNamesClassesAndCounts)
{
    for (Layout l : {Layout::Ansi32, Layout::Unicode64}) {
        CStoreExporter ex;
        QTemporaryDir work;
        ex.SetWorkFolder(work.path());
        ASSERT_EQ(ex.OpenStoreMemory(BuildStore(l)), StoreError::None);
        EXPECT_EQ(ex.Reader().StoreName(), "My Store");
        QStringList order;
        for (const store::StoreFolder& f : ex.StoreFolders())
            order << QString("%1:%2:%3:%4:%5").arg(f.depth).arg(f.name, f.containerClass).arg(f.contentCount).arg(f.parentNid, 0, 16);
        EXPECT_EQ(order, (QStringList{"0:::0:122", "1:Top of Personal Folders::0:122", "2:Inbox:IPF.Note:2:8022",
                                      "3:Work:IPF.Note:0:8082", "2:Calendar:IPF.Appointment:1:8022",
                                      "1:Search Root::0:122"}));
        QList<quint32> inbox;
        ex.Reader().EnumerateFolderMessages(0x8082, [&](const store::NodeEntry& n) {
            inbox.append(n.nid);
            return true;
        });
        // Only the two nids of type 4 are listed; 0x200068 (type 8) is left out.
        EXPECT_EQ(inbox, (QList<quint32>{0x200024, 0x200044}));
    }
}

TEST(StoreContents, NamedPropertyMapsComeFromTheNameToIdMap)
{
    store::CStoreReader reader;
    QTemporaryDir work;
    reader.SetSpillFolder(work.path());
    ASSERT_EQ(reader.OpenMemory(BuildStore(Layout::Unicode64)), StoreError::None);
    QList<store::NamedPropEntry> entries;
    ASSERT_EQ(reader.ReadNameToIdMap(entries), StoreError::None);
    // Of the six packed entries, the one with GUID index 40 is the one dropped, so the string
    // entry stays at position 3.
    ASSERT_EQ(entries.size(), 5); // the entry naming a GUID past the stream is dropped
    EXPECT_TRUE(entries[3].isString);
    EXPECT_EQ(entries[3].name, "Keyw");
    CNamedPropMap appointment, task, contact;
    reader.FillNamedPropMap(store::kPsetidAppointment, appointment);
    reader.FillNamedPropMap(store::kPsetidTask, task);
    reader.FillNamedPropMap(store::kPsetidAddress, contact);
    // The mapped id is 0x8000 plus the entry's prop index, so index 5 gives 0x8005 and index 12
    // gives 0x800C.
    EXPECT_EQ(appointment.Map(0x820D), 0x8005);
    EXPECT_EQ(appointment.Map(0x8223), 0x800C);
    EXPECT_EQ(appointment.Map(0x8101), 0x8101); // another set's id maps to itself
    // 0x8101 was filed under the Task GUID with prop index 7, giving 0x8007.
    EXPECT_EQ(task.Map(0x8101), 0x8007);
    EXPECT_EQ(contact.Count(), 0);
    EXPECT_EQ(contact.Map(0x8580), 0x8580); // PS_PUBLIC_STRINGS is none of the four sets
}
