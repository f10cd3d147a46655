// Damaged copies of every fixture store and of built stores: cut at many lengths, one byte changed
// in a B-tree page or a block. Each export ends Failed, or Done with every item as it was: never
// Done with items missing or changed.
#include "support/Fixtures.h"
#include "support/HostileStores.h"

#include "store/writer/StoreBuilder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace storewriter;

namespace {

constexpr quint32 kSeeds[] = {1, 2, 3};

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
            ExpectDamageNeverSilent(QStringLiteral("built %1/%2").arg(int(layout)).arg(int(encoding)), testsupport::SmallStore(layout, encoding));
}

