// Damaged copies of every fixture store and of built stores: cut at many lengths, one byte changed
// in a B-tree page or a block. Each export ends Failed, or Done with every item as it was: never
// Done with items missing or changed.
#include "support/Fixtures.h"
#include "support/HostileStores.h"

#include "store/writer/StoreBuilder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace storewriter;

namespace {

constexpr quint32 kSeeds[] = {1, 2, 3};

QByteArray SmallStore(EStoreLayout layout, EStoreEncoding encoding)
{
    CStoreBuilder b;
    SFolder& inbox = b.Top().AddFolder(QStringLiteral("Inbox"));
    for (int i = 0; i < 4; ++i) {
        SMessage& m = inbox.AddMessage();
        m.subject = QStringLiteral("Message %1").arg(i);
        m.senderName = QStringLiteral("Ann");
        m.senderEmail = QStringLiteral("ann@example.org");
        m.deliveryTime = QDateTime(QDate(2022, 2, 1 + i), QTime(8, 0), QTimeZone::utc());
        m.body = QStringLiteral("Body line %1.\r\n").arg(i).repeated(i == 2 ? 900 : 3);
        if (i == 1)
            m.attachments.append({QStringLiteral("a.bin"), QByteArray(9000, char('a' + i)), QString(), QString(), nullptr});
    }
    SMessage& task = b.Top().AddFolder(QStringLiteral("Tasks"), QStringLiteral("IPF.Task")).AddMessage();
    task.messageClass = QStringLiteral("IPM.Task");
    task.subject = QStringLiteral("A task");
    task.body = QStringLiteral("task body");
    // Dated, since an item without a time is dated when it is exported.
    task.deliveryTime = QDateTime(QDate(2022, 3, 1), QTime(8, 0), QTimeZone::utc());
    return b.Build(layout, encoding);
}

void ExpectDamageNeverSilent(const QString& name, const QByteArray& store)
{
    SCOPED_TRACE(name.toStdString());
    QTemporaryDir dir;
    ExportSummary summary;
    ASSERT_EQ(testsupport::ExportAll(store, dir.filePath(QStringLiteral("work/")), dir.filePath(QStringLiteral("out")), &summary),
              ExportResult::Done)
        << summary.failure.toStdString();
    const QStringList pristine = testsupport::ExportedDigests(dir.filePath(QStringLiteral("out")));
    ASSERT_FALSE(pristine.isEmpty());
    for (const quint32 seed : kSeeds)
        for (const auto& [what, damaged] : testsupport::DamagedCopies(store, seed, 4, 4))
            EXPECT_EQ(testsupport::CheckDamagedExport(damaged, pristine).toStdString(), std::string())
                << "seed " << seed << ", " << what.toStdString();
}

} // namespace

TEST(HostileStores, FixtureStoresNeverLoseItemsSilently)
{
    REQUIRE_SHARED_FIXTURES();
    const QDir pst(testsupport::FixturesDir() + QStringLiteral("/pst"));
    for (const QFileInfo& info : pst.entryInfoList({QStringLiteral("*.pst"), QStringLiteral("*.ost")}, QDir::Files)) {
        QFile file(info.filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ExpectDamageNeverSilent(info.fileName(), file.readAll());
    }
}

TEST(HostileStores, BuiltStoresNeverLoseItemsSilently)
{
    for (const EStoreLayout layout : {EStoreLayout::Ansi32, EStoreLayout::Unicode64})
        for (const EStoreEncoding encoding : {EStoreEncoding::None, EStoreEncoding::Permutative, EStoreEncoding::Cyclic})
            ExpectDamageNeverSilent(QStringLiteral("built %1/%2").arg(int(layout)).arg(int(encoding)), SmallStore(layout, encoding));
}

