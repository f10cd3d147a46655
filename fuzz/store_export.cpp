// Damages a small built store as the input says (bytes of its B-tree pages and blocks changed, the
// file cut short) and exports it: the export must end Failed, or Done with every item as the whole
// store gives it. Anything else (items missing or changed under Done) aborts.
#include "support/HostileStores.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using storewriter::EStoreEncoding;
using storewriter::EStoreLayout;

struct Pristine {
    QByteArray store;
    testsupport::StoreMap map;
    QStringList digests;
};

const Pristine& PristineStore(int which)
{
    static Pristine stores[6];
    Pristine& p = stores[which];
    if (p.store.isEmpty()) {
        const EStoreLayout layout = which < 3 ? EStoreLayout::Ansi32 : EStoreLayout::Unicode64;
        const EStoreEncoding encoding = EStoreEncoding(which % 3);
        p.store = testsupport::SmallStore(layout, encoding);
        p.map = testsupport::MapStore(p.store);
        QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/fuzz-store-export-XXXXXX"));
        testsupport::ExportAll(p.store, dir.filePath(QStringLiteral("work/")), dir.filePath(QStringLiteral("out")));
        p.digests = testsupport::ExportedDigests(dir.filePath(QStringLiteral("out")));
    }
    return p;
}

} // namespace

// An item's finishing reads RTF through a text widget, which needs an application.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    return 0;
}

// Input: one byte choosing the store (layout and encoding), then records of six bytes: a kind
// (page, block, anywhere, cut), an index (two bytes), a position (two bytes) and an xor value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const Pristine& p = PristineStore(data[0] % 6);
    QByteArray damaged = p.store;
    for (size_t at = 1; at + 6 <= size && at < 1 + 6 * 8; at += 6) {
        const quint8 kind = data[at] % 4;
        const quint16 index = quint16(data[at + 1] | (data[at + 2] << 8));
        const quint16 position = quint16(data[at + 3] | (data[at + 4] << 8));
        const quint8 value = data[at + 5] ? data[at + 5] : 1;
        quint64 offset = 0;
        if (kind == 0 && !p.map.pages.isEmpty())
            offset = p.map.pages[index % p.map.pages.size()] + position % store::kPageSize;
        else if (kind == 1 && !p.map.blocks.isEmpty()) {
            const testsupport::StoreMap::Block& b = p.map.blocks[index % p.map.blocks.size()];
            offset = b.offset + position % qMax<quint32>(b.size, 1);
        } else if (kind == 2 && !damaged.isEmpty()) {
            offset = (quint64(index) << 16 | position) % quint64(damaged.size());
        } else if (kind == 3) {
            damaged.truncate(qsizetype((quint64(index) << 16 | position) % quint64(damaged.size() + 1)));
            continue;
        }
        if (offset < quint64(damaged.size()) && offset >= 512) // the header is not what is fuzzed here
            damaged[qsizetype(offset)] = char(quint8(damaged[qsizetype(offset)]) ^ value);
    }
    const QString broken = testsupport::CheckDamagedExport(damaged, p.digests);
    if (!broken.isEmpty()) {
        std::fprintf(stderr, "export broke the rule: %s\n", qPrintable(broken));
        std::abort();
    }
    return 0;
}
