// How address headers show in the list, the header card and the report, in both readings: a group
// without members (a name without an address, as the export writes one) shows as its name alone.
#include "mail/MessageObjects.h"
#include "mail/MessageReading.h"
#include "mail/MessageScan.h"

#include "MailTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Shown {
    QString full; // the message objects
    QString scan; // the quick scan
    bool scanned = false;
};

Shown ShownFrom(const QString& path, GMimeAddressType type)
{
    Shown shown;
    IMessage message = LoadMessageFromFile(path);
    if (message)
        shown.full = type == GMIME_ADDRESS_TYPE_FROM ? message.GetFrom() : message.GetCC();
    mime::MessageScan scan;
    shown.scanned = scan.ScanFile(path);
    shown.scan = scan.AddressText(type);
    return shown;
}

} // namespace

TEST(AddressText, EmptyGroupsShowAsTheirNamesInBothReadings)
{
    const struct {
        const char* header;
        const char* shown;
    } rows[] = {
        {"Cyndy Foulkrod: ;", "Cyndy Foulkrod"},
        {"\"Doe, John\": ;", "\"Doe, John\""},
        {"undisclosed-recipients:;", "undisclosed-recipients"},
        {"=?utf-8?q?J=C3=A9r=C3=B4me?=: ;", "J\u00e9r\u00f4me"},
        {"Bob: ;, Carl <c@example.org>, Dora: ;", "Bob, Carl <c@example.org>, Dora"},
        {"outer: inner: ;;", "outer: inner;"},
        {": ;, a@example.org, : ;", "a@example.org"},
        // A group with members shows as before.
        {"Friends: a@example.org, B <b@example.org>;", "Friends: a@example.org, B <b@example.org>;"},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m.eml"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.header);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("From: ") + row.header + "\nCc: " + row.header
                   + "\nSubject: s\nDate: Tue, 1 Mar 2022 10:00:00 +0100\n\nbody\n");
        file.close();
        for (const GMimeAddressType type : {GMIME_ADDRESS_TYPE_FROM, GMIME_ADDRESS_TYPE_CC}) {
            const Shown shown = ShownFrom(path, type);
            EXPECT_EQ(shown.full, QString::fromUtf8(row.shown));
            EXPECT_TRUE(shown.scanned);
            EXPECT_EQ(shown.scan, QString::fromUtf8(row.shown));
        }
    }
}

// What the export writes for a store's names without addresses reads back as those names.
TEST(AddressText, ComposedNamesWithoutAddressesReadBackAsTheNames)
{
    const struct {
        const char* store;
        const char* shown;
    } rows[] = {
        {"Cyndy Foulkrod", "Cyndy Foulkrod"},
        {"Bob; Carl <c@example.org>; Doe, John", "Bob, Carl <c@example.org>, \"Doe, John\""},
        {"Cyndy Foulkrod </O=INRS/CN=RECIPIENTS/CN=CFOULKRO>", "Cyndy Foulkrod"},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("composed.eml"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.store);
        IMessage message = IMessage::Create();
        message.PutFrom(QString::fromUtf8(row.store));
        message.PutSubject(QStringLiteral("s"));
        message.GetStream().SaveToFile(path, adSaveCreateOverWrite);
        const Shown shown = ShownFrom(path, GMIME_ADDRESS_TYPE_FROM);
        EXPECT_EQ(shown.full, QString::fromUtf8(row.shown));
        EXPECT_TRUE(shown.scanned);
        EXPECT_EQ(shown.scan, QString::fromUtf8(row.shown));
    }
}
