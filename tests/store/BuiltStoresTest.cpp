// Stores written by the project's store builder, in both layouts and all three encodings, read by
// this reader and compared with what was written and with what readpst reads from the same file.

#include "support/StoreWriterTools.h"

#include "export/StoreExporter.h"
#include "store/StoreReader.h"
#include "store/TableContext.h"
#include "store/writer/StoreBuilder.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimeZone>

using namespace storewriter;
using storewritertest::Pattern;
using storewritertest::SCombo;

namespace {

// 2000 copies of one line make the body span many blocks. The attachments are 3000 and 150000
// bytes of Pattern data.
const QString kBigBody = QStringLiteral("A line of the long body, long enough to need many blocks.\r\n").repeated(2000);
const QByteArray kSmallAttachment = Pattern(3000, 7);
const QByteArray kBigAttachment = Pattern(150000, 8);

// Builds the same tree each time. Inbox holds 30 messages with distinct subjects, and Sub inside
// it holds one message with the big body and both attachments. Calendar holds one appointment with
// two named properties in the appointment set. The subjects are unique, which Read's subject-keyed
// maps need.
CStoreBuilder Sample()
{
    CStoreBuilder b(QStringLiteral("Built Store"));
    SFolder& inbox = b.Top().AddFolder(QStringLiteral("Inbox"));
    SFolder& sub = inbox.AddFolder(QStringLiteral("Sub"));
    for (int i = 0; i < 30; ++i) {
        SMessage& m = inbox.AddMessage();
        m.subject = QStringLiteral("Message %1").arg(i);
        m.senderName = QStringLiteral("Sender %1").arg(i);
        m.senderEmail = QStringLiteral("s%1@example.com").arg(i);
        m.body = QStringLiteral("Body %1").arg(i);
        // Days run 1 to 28 and then wrap, so message 28 gets January 1 and message 29 January 2.
        m.deliveryTime = QDateTime(QDate(2024, 1, 1 + i % 28), QTime(9, 30), QTimeZone::utc());
    }
    SMessage& big = sub.AddMessage();
    big.subject = QStringLiteral("Big one");
    big.senderName = QStringLiteral("Bertha");
    big.body = kBigBody;
    SAttachment small;
    small.filename = QStringLiteral("small.bin");
    small.data = kSmallAttachment;
    SAttachment large;
    large.filename = QStringLiteral("large.bin");
    large.data = kBigAttachment;
    big.attachments = {small, large};
    SMessage& cal = b.Top().AddFolder(QStringLiteral("Calendar"), QStringLiteral("IPF.Appointment")).AddMessage();
    cal.messageClass = QStringLiteral("IPM.Appointment");
    cal.subject = QStringLiteral("Meeting");
    cal.senderName = QStringLiteral("Organizer");
    // Named properties are given by set and number; ReadAll finds their ids in the written store
    // through AppointmentMap().Map.
    cal.named.append({propset::kAppointment, 0x820D, QString(),
                      SValue::Time(QDateTime(QDate(2024, 5, 6), QTime(14, 0), QTimeZone::utc()))});
    cal.named.append({propset::kAppointment, 0x8208, QString(), SValue::String(QStringLiteral("Room 7"))});
    return b;
}

// Holds what ReadAll gathers. A repeated subject or attachment name keeps the last value, and
// location and start hold the last appointment read.
struct Read {
    QMap<QString, QStringList> subjectsByFolder;
    QMap<QString, QString> senderBySubject;
    QMap<QString, QString> bodyBySubject;
    QMap<QString, QByteArray> attachments; // by file name
    QString location;
    qint64 start = 0;
};

// Walks every folder the exporter lists and reads each message's properties and subnodes. It
// records subject, sender and body by subject, the appointment values when present, and each
// attachment's bytes by file name.
Read ReadAll(CStoreExporter& ex)
{
    Read out;
    const store::CStoreReader& reader = ex.Reader();
    for (const store::StoreFolder& f : ex.StoreFolders()) {
        reader.EnumerateFolderMessages(f.nid, [&](const store::NodeEntry& n) {
            CPropList props;
            CSubnodeTable subnodes;
            reader.ReadNode(n.nid, props, subnodes);
            const QString subject = props.GetString(0x0037, true);
            out.subjectsByFolder[f.name].append(subject);
            out.senderBySubject[subject] = props.GetString(0x0C1A);
            out.bodyBySubject[subject] = props.GetString(0x1000);
            if (const PropEntry* e = props.Find(ex.AppointmentMap().Map(0x820D)))
                out.start = props.GetInteger(e->id);
            if (props.Find(ex.AppointmentMap().Map(0x8208)))
                out.location = props.GetString(ex.AppointmentMap().Map(0x8208));
            // Attachments: the attachment table's rows name the attachment subnodes.
            store::CTableContext table;
            // Each attachment table row gives a subnode id. Its data is the attachment's property
            // context, and nested names the attachment's own subnode table, which is read so the
            // context can resolve values kept there.
            if (reader.ReadSubnodeTable(subnodes, store::kNidAttachmentTable, table) == store::StoreError::None) {
                for (int r = 0; r < table.RowCount(); ++r) {
                    QByteArray data;
                    quint64 nested = 0;
                    reader.Database().ReadSubnodeData(subnodes, table.RowId(r), data, &nested);
                    CSubnodeTable own;
                    reader.Database().ReadSubnodeTable(nested, own);
                    CPropList att;
                    reader.ReadPropertyContext(data, att, &own, nullptr, false);
                    // An attachment without a data value is stored as an empty array.
                    out.attachments[att.GetString(0x3707)] = att.GetBytes(0x3701).value_or(QByteArray());
                    att.Clear();
                }
            }
            props.Clear();
            // Returning true keeps the enumeration going over the rest of the folder.
            return true;
        });
    }
    return out;
}

class BuiltStores : public testing::TestWithParam<SCombo>
{
};

} // namespace

// Writes the sample in the parameter's layout and encoding, opens it, and checks the header
// values, the folder list, Inbox's count and every value written.
TEST_P(BuiltStores, ReadBackWhatWasWritten)
{
    QTemporaryDir work;
    const QString path = work.path() + "/built.pst";
    ASSERT_TRUE(Sample().Write(path, GetParam().layout, GetParam().encoding));
    CStoreExporter ex;
    ex.SetWorkFolder(work.path() + "/work");
    ASSERT_EQ(ex.OpenStore(path), store::StoreError::None);
    // Ansi32 is reported as format 1 and every other layout as 2. The crypt method equals the
    // encoding's integer value.
    EXPECT_EQ(ex.GetFormat(), GetParam().layout == EStoreLayout::Ansi32 ? 1 : 2);
    EXPECT_EQ(ex.GetCryptMethod(), int(GetParam().encoding));
    EXPECT_EQ(ex.Reader().StoreName(), "Built Store");
    QStringList names;
    for (const store::StoreFolder& f : ex.StoreFolders())
        names << f.name;
    EXPECT_TRUE(names.contains("Inbox") && names.contains("Sub") && names.contains("Calendar")) << qPrintable(names.join(','));
    for (const store::StoreFolder& f : ex.StoreFolders()) {
        if (f.name == "Inbox") {
            EXPECT_EQ(f.contentCount, 30u);
        }
    }

    const Read r = ReadAll(ex);
    EXPECT_EQ(r.subjectsByFolder.value("Inbox").size(), 30);
    EXPECT_EQ(r.senderBySubject.value("Message 17"), "Sender 17");
    EXPECT_EQ(r.bodyBySubject.value("Message 29"), "Body 29");
    EXPECT_EQ(r.bodyBySubject.value("Big one"), kBigBody);
    EXPECT_EQ(r.attachments.value("small.bin"), kSmallAttachment);
    EXPECT_EQ(r.attachments.value("large.bin"), kBigAttachment);
    EXPECT_EQ(r.location, "Room 7");
    // The expected start is the UTC time's seconds since the Unix epoch, raised by 11644473600 and
    // multiplied by ten million.
    EXPECT_EQ(r.start, (QDateTime(QDate(2024, 5, 6), QTime(14, 0), QTimeZone::utc()).toSecsSinceEpoch() + 11644473600LL) * 10000000LL);

    // readpst reads the same subjects from the same file.
    const QString readpst = storewritertest::FindTool("readpst");
    // Without readpst on the machine the comparison is skipped, and the test stands on the checks
    // above.
    if (readpst.isEmpty())
        return;
    const storewritertest::SReaderOutput theirs = storewritertest::RunReadpst(path, work.path());
    ASSERT_TRUE(theirs.ran);
    // Each Inbox subject must appear as a Subject: line in some file readpst wrote.
    for (const QString& subject : r.subjectsByFolder.value("Inbox"))
        EXPECT_FALSE(theirs.FileContaining(("Subject: " + subject + "\n").toUtf8()).isEmpty()) << qPrintable(subject);
}

// Each variant writes the sample with one kind of damage. A store that refuses to open is
// accepted, and one that opens must be read to the end. Apart from the nbt and bbt self references
// and truncation, Inbox must still yield at least 29 of its 30 messages.
TEST_P(BuiltStores, HostileVariantsEndQuietly)
{
    struct Variant {
        const char* name;
        SStoreHostility h;
    };
    QList<Variant> variants;
    // Builds a fresh SStoreHostility for each variant and lets the lambda set its one field.
    auto add = [&](const char* name, auto set) {
        SStoreHostility h;
        set(h);
        variants.append({name, h});
    };
    add("nbt self reference", [](SStoreHostility& h) { h.pages.nbtSelfReference = true; });
    add("bbt self reference", [](SStoreHostility& h) { h.pages.bbtSelfReference = true; });
    add("forged block size", [](SStoreHostility& h) { h.pages.forgedBlockSize = true; });
    add("forged heap count", [](SStoreHostility& h) { h.ltp.forgedHeapCount = true; });
    add("forged row count", [](SStoreHostility& h) { h.ltp.forgedRowCount = true; });
    add("data tree self reference", [](SStoreHostility& h) { h.dataTreeSelfReference = true; });
    add("forged data tree size", [](SStoreHostility& h) { h.forgedDataTreeSize = true; });
    add("level not falling", [](SStoreHostility& h) { h.dataTreeLevelNotFalling = true; });
    add("subnode self reference", [](SStoreHostility& h) { h.subnodeSelfReference = true; });
    add("truncated", [](SStoreHostility& h) { h.truncateAt = 20000; });
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        QTemporaryDir work;
        const QString path = work.path() + "/hostile.pst";
        ASSERT_TRUE(Sample().Write(path, GetParam().layout, GetParam().encoding, v.h));
        CStoreExporter ex;
        ex.SetWorkFolder(work.path() + "/work");
        if (ex.OpenStore(path) != store::StoreError::None)
            continue;
        const Read r = ReadAll(ex);
        // Damage to one message or page never costs the untouched folders' messages.
        if (!v.h.pages.nbtSelfReference && !v.h.pages.bbtSelfReference && v.h.truncateAt < 0) {
            EXPECT_GE(r.subjectsByFolder.value("Inbox").size(), 29) << v.name;
        }
    }
}

// Runs both tests once for each layout and encoding combination from AllCombos, naming each run
// with ComboName.
INSTANTIATE_TEST_SUITE_P(Combos, BuiltStores, testing::ValuesIn(storewritertest::AllCombos()),
                         storewritertest::ComboName);
