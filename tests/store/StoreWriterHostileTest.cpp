// Built stores pass a strict walk of their pages and blocks; each hostile option breaks exactly what it names.

#include "support/StoreWriterLayoutCheck.h"
#include "support/StoreWriterTools.h"

#include "store/writer/StoreBuilder.h"

#include <functional>
#include <gtest/gtest.h>

using namespace storewriter;
using namespace storewritertest;

namespace {

// Three messages in one folder, each with one recipient and a 6000-byte attachment, plus a
// subfolder one level down. The first body is 21000 characters, far above the 8192-byte limit
// CheckBlock puts on a single block.
CStoreBuilder SmallStore()
{
    CStoreBuilder b;
    SFolder& inbox = b.Top().AddFolder(QStringLiteral("Inbox"));
    for (int i = 0; i < 3; ++i) {
        SMessage& m = inbox.AddMessage();
        m.subject = QStringLiteral("Message %1").arg(i);
        m.senderName = QStringLiteral("Sender");
        m.senderEmail = QStringLiteral("sender@example.com");
        m.body = QStringLiteral("Body %1 ").arg(i).repeated(i == 0 ? 3000 : 2); // the first one needs a data tree
        m.recipients.append({QStringLiteral("To"), QStringLiteral("to@example.com"), 1});
        SAttachment a;
        a.filename = QStringLiteral("a%1.bin").arg(i);
        a.data = Pattern(6000, i);
        m.attachments.append(a);
    }
    inbox.AddFolder(QStringLiteral("Sub")).AddMessage().subject = QStringLiteral("Deep");
    return b;
}

class StoreWriterLayout : public testing::TestWithParam<SCombo>
{
};

TEST_P(StoreWriterLayout, ValidStorePassesEveryCheck)
{
    const QByteArray file = SmallStore().Build(GetParam().layout, GetParam().encoding);
    const SLayoutReport report = CheckLayout(file);
    EXPECT_TRUE(report.problems.isEmpty()) << report.problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(report.cycles, 0);
    // A store this small fits inside the first allocation map's span, so exactly one map is
    // expected.
    EXPECT_EQ(report.allocationMaps, 1);
    EXPECT_GT(report.xblocks, 0);
    EXPECT_GT(report.slblocks, 0);
    // 0x4400 plus 496 × 8 × 64 = 253952 gives a file of 271360 bytes.
    EXPECT_EQ(file.size(), 0x4400 + 496 * 8 * 64); // a store always ends with a whole allocation-map span
    // The version is the little-endian 16-bit value at byte 10; CheckLayout treats 23 and above as
    // the wide layout.
    const int version = uint8_t(file[10]) | (uint8_t(file[11]) << 8);
    EXPECT_EQ(version, GetParam().layout == EStoreLayout::Unicode64 ? 23 : 14);
    // The encoding byte sits at 513 in the wide header and at 461 in the narrow one, where
    // CheckLayout reads it before decoding data blocks.
    EXPECT_EQ(uint8_t(file[GetParam().layout == EStoreLayout::Unicode64 ? 513 : 461]), uint8_t(GetParam().encoding));
}

INSTANTIATE_TEST_SUITE_P(AllLayoutsAndEncodings, StoreWriterLayout, testing::ValuesIn(AllCombos()), ComboName);

// One hostile option: name labels a failure, set switches the option on in a fresh
// SStoreHostility, and seen tells whether the report shows the damage.
struct SHostileCase {
    const char* name;
    std::function<void(SStoreHostility&)> set;
    std::function<bool(const SLayoutReport&)> seen;
};

bool HasProblem(const SLayoutReport& r, const char* text)
{
    // A case-sensitive substring search over the collected problem strings.
    return !r.problems.filter(QString::fromLatin1(text)).isEmpty();
}

TEST(StoreWriterHostile, EachOptionBreaksWhatItNames)
{
    // Each predicate looks for the wording CheckLayout uses. A forged block size may push the
    // 64-byte-rounded block past 8192 bytes or past the file end, reported as out of place, or
    // stay in range and show as a trailer size mismatch, so either is accepted. Truncating leaves
    // the header's end-of-file value larger than the file.
    const std::vector<SHostileCase> cases {
        {"NBT page leads back to itself", [](SStoreHostility& h) { h.pages.nbtSelfReference = true; },
         [](const SLayoutReport& r) { return r.cycles > 0; }},
        {"BBT page leads back to itself", [](SStoreHostility& h) { h.pages.bbtSelfReference = true; },
         [](const SLayoutReport& r) { return r.cycles > 0; }},
        {"block larger in the index than on disk", [](SStoreHostility& h) { h.pages.forgedBlockSize = true; },
         [](const SLayoutReport& r) { return HasProblem(r, "trailer size") || HasProblem(r, "out of place"); }},
        {"B-tree page claims more entries than fit", [](SStoreHostility& h) { h.pages.forgedEntryCount = true; },
         [](const SLayoutReport& r) { return HasProblem(r, "entries overflow"); }},
        {"data tree lists itself", [](SStoreHostility& h) { h.dataTreeSelfReference = true; },
         [](const SLayoutReport& r) { return r.cycles > 0; }},
        {"data tree claims more bytes", [](SStoreHostility& h) { h.forgedDataTreeSize = true; },
         [](const SLayoutReport& r) { return HasProblem(r, "claims"); }},
        {"XXBLOCK over data blocks", [](SStoreHostility& h) { h.dataTreeLevelNotFalling = true; },
         [](const SLayoutReport& r) { return HasProblem(r, "lists data block"); }},
        {"SIBLOCK lists itself", [](SStoreHostility& h) { h.subnodeSelfReference = true; },
         [](const SLayoutReport& r) { return r.cycles > 0; }},
        {"heap page map claims more items", [](SStoreHostility& h) { h.ltp.forgedHeapCount = true; },
         [](const SLayoutReport& r) { return HasProblem(r, "page map"); }},
        {"row index past the rows", [](SStoreHostility& h) { h.ltp.forgedRowCount = true; },
         [](const SLayoutReport& r) { return HasProblem(r, "row index past its rows"); }},
        {"truncated file", [](SStoreHostility& h) { h.truncateAt = 0x4400 + 20000; },
         [](const SLayoutReport& r) { return HasProblem(r, "end of file"); }},
    };
    // Every case runs in both layouts with cyclic encoding, each on a new store and a fresh
    // hostility, so no two options are ever combined.
    for (EStoreLayout layout : {EStoreLayout::Ansi32, EStoreLayout::Unicode64}) {
        for (const SHostileCase& c : cases) {
            SStoreHostility hostility;
            c.set(hostility);
            const SLayoutReport report = CheckLayout(SmallStore().Build(layout, EStoreEncoding::Cyclic, hostility));
            EXPECT_TRUE(c.seen(report)) << c.name << " (layout " << int(layout) << "): "
                                        << report.problems.join(QLatin1Char('\n')).toStdString();
        }
    }
}

} // namespace

namespace {

// Past the 128 regions the header's free map covers, free-map pages take their place after the allocation map.
TEST(StoreWriterLayoutLarge, FreeMapPagesBeyondTheFirst32MiB)
{
    // 34 MiB of attachment needs about 140 spans of 253952 bytes, so region 128 exists and
    // CheckLayout must find a free-map page two pages after its allocation map.
    CStoreBuilder b;
    SMessage& m = b.Top().AddFolder(QStringLiteral("Large")).AddMessage();
    m.subject = QStringLiteral("Big attachment");
    SAttachment a;
    a.filename = QStringLiteral("big.bin");
    a.data = Pattern(34 * 1024 * 1024, 5);
    m.attachments.append(a);
    for (EStoreLayout layout : {EStoreLayout::Ansi32, EStoreLayout::Unicode64}) {
        const SLayoutReport report = CheckLayout(b.Build(layout, EStoreEncoding::None));
        EXPECT_TRUE(report.problems.isEmpty()) << report.problems.join(QLatin1Char('\n')).toStdString();
        EXPECT_GT(report.allocationMaps, 128);
    }
}

} // namespace
