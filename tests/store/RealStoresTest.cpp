// Reads the real stores of the shared fixtures and checks folders, message counts, subjects and
// senders against two independent readers run on the same files.

#include "export/StoreExporter.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QTimeZone>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Checks the store reader against the real fixture stores, both on its own terms and against the
// external tools pffexport and readpst when they are installed. ReadOurs walks every folder of one
// store once and collects each message's subject, sender and appointment start under a
// slash-joined folder path. The comparison tests turn each tool's output into the same path and
// name form and look items up in that table. Tests that need the shared fixtures stop early
// through REQUIRE_SHARED_FIXTURES, and tests that need a tool skip when it cannot be found on the
// PATH.
struct OurMessage {
    QString subject;
    QString sender;
    QString start; // appointment start through the store's named-property map
};

// Everything ReadOurs learns about one store, keyed both by folder path and by folder nid.
struct OurStore {
    QHash<QString, QList<OurMessage>> byPath; // folder path below the root ("Top of .../Inbox")
    // Maps each folder nid to its path; the root folder maps to the empty string, so its direct
    // children get bare names.
    QHash<quint32, QString> pathOf;
    QList<store::StoreFolder> folders;
};

// Builds each path from the parent's path already in pathOf, so it depends on StoreFolders listing
// parents before children. A child met before its parent gets an empty parent path and is treated
// as top level. Example: Inbox under "Top of Personal Folders" becomes "Top of Personal
// Folders/Inbox".
OurStore ReadOurs(const QString& file)
{
    OurStore out;
    CStoreExporter ex;
    EXPECT_EQ(ex.OpenStore(file), store::StoreError::None) << qPrintable(file);
    out.folders = ex.StoreFolders();
    for (const store::StoreFolder& f : out.folders) {
        QString path;
        if (f.nid != store::kNidRootFolder) {
            const QString parent = out.pathOf.value(f.parentNid);
            path = parent.isEmpty() ? f.name : parent + '/' + f.name;
        }
        out.pathOf.insert(f.nid, path);
        QList<OurMessage>& messages = out.byPath[path];
        // The callback returns true after every message, so each message of the folder is read.
        ex.Reader().EnumerateFolderMessages(f.nid, [&](const store::NodeEntry& n) {
            CPropList props;
            CSubnodeTable subnodes;
            EXPECT_EQ(ex.Reader().ReadNode(n.nid, props, subnodes), store::StoreError::None);
            QString start;
            // Translates the fixed appointment-start id into the id this store uses for that named
            // property; the last test checks that the two differ in 32-bit.pst.
            const PropEntry* e = props.Find(ex.AppointmentMap().Map(0x820D));
            // Only an 8-byte value is taken as a FILETIME; any other size leaves start empty, and
            // the comparison then ignores it.
            if (e && e->size == 8) {
                const qint64 ft = props.GetInteger(e->id);
                // A FILETIME counts 100 ns ticks from 1601, so dividing by 10^7 gives seconds and
                // subtracting 11644473600 moves the count to the Unix epoch. Example:
                // 116444736000000000 gives 0 s, which formats as "Jan 01, 1970 00:00:00".
                start = QDateTime::fromSecsSinceEpoch(ft / 10000000 - 11644473600LL, QTimeZone::utc())
                            .toString("MMM dd, yyyy HH:mm:ss");
            }
            // The subject is read with the extra flag set; SubjectPrefixMarkerIsDropped checks
            // that the text comes back without a leading marker.
            messages.append({props.GetString(0x0037, true), props.GetString(0x0C1A), start});
            return true;
        });
    }
    return out;
}

// Finds a "Label:<tabs>value" line anywhere in pffexport's header text and returns an empty string
// when the label is absent. Example: "Subject:\t\tHello\r" captures "Hello\r", and trimmed()
// removes the carriage return.
QString Field(const QString& text, const QString& label)
{
    const QRegularExpression re("^" + QRegularExpression::escape(label) + ":\\t+(.*)$",
                                QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

QStringList Stores()
{
    // Lists only *.pst files, sorted by name, so every test visits the fixtures in the same order.
    return QDir(testsupport::FixturesDir() + "/pst").entryList({"*.pst"}, QDir::Files, QDir::Name);
}

} // namespace

TEST(RealStores, OpenBothLayoutsWithTheirEncoding)
{
    REQUIRE_SHARED_FIXTURES();
    // Layouts and encodings as the fixtures' sources list them.
    const QHash<QString, int> format{{"32-bit.pst", 1}, {"sample2.pst", 1}, {"test_ansi.pst", 1},
                                     {"sample1.pst", 2}, {"test_unicode.pst", 2}, {"dist-list.pst", 2}};
    for (const QString& name : Stores()) {
        CStoreExporter ex;
        ASSERT_EQ(ex.OpenStore(testsupport::FixturesDir() + "/pst/" + name), store::StoreError::None);
        EXPECT_EQ(ex.GetFormat(), format.value(name, -1)) << qPrintable(name);
        EXPECT_EQ(ex.GetCryptMethod(), 1) << qPrintable(name);
        ASSERT_FALSE(ex.StoreFolders().isEmpty());
        // The root folder must come first, which ReadOurs relies on when it builds paths.
        EXPECT_EQ(ex.StoreFolders().first().nid, store::kNidRootFolder);
    }
}

TEST(RealStores, ItemsMatchPffexport)
{
    REQUIRE_SHARED_FIXTURES();
    // Looks the tool up on the PATH; the test skips rather than fails when it is not installed.
    const QString tool = QStandardPaths::findExecutable("pffexport");
    if (tool.isEmpty())
        GTEST_SKIP() << "pffexport is not installed";
    int compared = 0;
    for (const QString& name : Stores()) {
        const QString file = testsupport::FixturesDir() + "/pst/" + name;
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        QProcess p;
        p.start(tool, {"-q", "-t", tmp.path() + "/x", file});
        // Waits at most 120000 ms per store; a hang fails the test instead of blocking the run.
        ASSERT_TRUE(p.waitForFinished(120000));
        const OurStore ours = ReadOurs(file);
        const QString root = tmp.path() + "/x.export/";
        QDirIterator it(root, {"OutlookHeaders.txt", "Appointment.txt", "Contact.txt", "Task.txt",
                               "DistributionList.txt", "Note.txt", "Meeting.txt"},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString headers = it.next();
            const QString itemDir = QFileInfo(headers).absolutePath();
            // The relative path has the form "<folder path>/<item dir>", with the same top-folder
            // naming that ReadOurs produces.
            const QString relative = itemDir.mid(root.size());
            if (relative.contains("/Attachments/"))
                continue; // embedded messages belong to the attachment reader
            // Drops the last segment, which is the item's own directory. Example: "Top of Personal
            // Folders/Inbox/Message00001" becomes "Top of Personal Folders/Inbox".
            const QString folder = relative.section('/', 0, -2);
            QFile f(headers);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(f.readAll());
            const QString subject = Field(text, "Subject");
            const QString sender = Field(text, "Sender name");
            // Cuts off everything after the first '.', so fractional seconds do not take part in
            // the comparison with ReadOurs' whole-second text.
            const QString start = Field(text, "Start time").section('.', 0, 0);
            bool found = false;
            // Any message of the folder may match, so items that repeat a subject and sender
            // cannot fail each other. The start time is compared only when pffexport reported one.
            for (const OurMessage& m : ours.byPath.value(folder))
                found = found || (m.subject == subject && m.sender == sender && (start.isEmpty() || m.start == start));
            EXPECT_TRUE(found) << qPrintable(name) << ": no message '" << qPrintable(subject) << "' from '"
                               << qPrintable(sender) << "' in " << qPrintable(folder);
            ++compared;
        }
    }
    // Requires at least five items to be compared, so an export that yields nothing cannot pass.
    EXPECT_GE(compared, 5);
}

TEST(RealStores, ContentsAndHierarchyTablesAgreeWithTheNodeIndex)
{
    REQUIRE_SHARED_FIXTURES();
    int rows = 0;
    for (const QString& name : Stores()) {
        CStoreExporter ex;
        ASSERT_EQ(ex.OpenStore(testsupport::FixturesDir() + "/pst/" + name), store::StoreError::None);
        for (const store::StoreFolder& f : ex.StoreFolders()) {
            QList<quint32> walked, listed;
            // The comma operator appends and then returns true, so both walks visit every node.
            ex.Reader().EnumerateFolderMessages(f.nid, [&](const store::NodeEntry& n) { return walked.append(n.nid), true; });
            ex.Reader().EnumerateFolderContents(f.nid, [&](const store::NodeEntry& n) { return listed.append(n.nid), true; });
            // Only the contents-table list is sorted, so the node-index walk must already yield
            // message nids in ascending order.
            std::sort(listed.begin(), listed.end());
            EXPECT_EQ(listed, walked) << qPrintable(name) << " " << qPrintable(f.name);
            rows += int(listed.size());
            store::CTableContext hierarchy;
            // Swaps the low five type bits of the folder's nid for the hierarchy-table type and
            // keeps its index (0x8022 becomes 0x8020 | type). A folder whose table cannot be read
            // is checked for contents only.
            if (ex.Reader().ReadTable((f.nid & ~0x1Fu) | store::kNidTypeHierarchyTable, hierarchy) != store::StoreError::None)
                continue;
            QList<quint32> children, tableChildren;
            for (const store::StoreFolder& g : ex.StoreFolders())
                if (g.parentNid == f.nid && g.nid != f.nid)
                    children.append(g.nid);
            for (int i = 0; i < hierarchy.RowCount(); ++i) {
                tableChildren.append(hierarchy.RowId(i));
                // The table's display-name column agrees with the folder's own property.
                const QByteArray nameCell = hierarchy.CellValue(i, 0x3001001F);
                for (const store::StoreFolder& g : ex.StoreFolders()) {
                    if (g.nid == hierarchy.RowId(i) && !nameCell.isEmpty()) {
                        // The cell holds UTF-16 bytes, so half its size is the character count; an
                        // empty cell is not compared.
                        const QString cell = QString::fromUtf16(
                            reinterpret_cast<const char16_t*>(nameCell.constData()), nameCell.size() / 2);
                        EXPECT_EQ(cell, g.name);
                    }
                }
            }
            std::sort(children.begin(), children.end());
            std::sort(tableChildren.begin(), tableChildren.end());
            // Each row must name a known child or a search folder. Children that are absent from
            // the table are not reported, so the check runs in one direction only.
            for (quint32 c : tableChildren)
                EXPECT_TRUE(children.contains(c) || store::NidType(c) == store::kNidTypeSearchFolder) << qPrintable(name);
        }
    }
    // Requires at least nine contents rows in all fixtures together, so empty tables cannot pass.
    EXPECT_GE(rows, 9);
}

TEST(RealStores, FolderCountsMatchReadpst)
{
    REQUIRE_SHARED_FIXTURES();
    const QString tool = QStandardPaths::findExecutable("readpst");
    if (tool.isEmpty())
        GTEST_SKIP() << "readpst is not installed";
    // Matches readpst's per-folder summary lines, such as a tab, then "Inbox" in quotes, then " -
    // 3 items done, 0 items skipped."
    const QRegularExpression summary("^\\t\"(.*)\" - (\\d+) items done, (\\d+) items skipped\\.$",
                                     QRegularExpression::MultilineOption);
    for (const QString& name : Stores()) {
        const QString file = testsupport::FixturesDir() + "/pst/" + name;
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        QProcess p;
        p.setWorkingDirectory(tmp.path());
        p.start(tool, {"-D", "-S", "-o", tmp.path(), file});
        ASSERT_TRUE(p.waitForFinished(120000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        // readpst names the folders below the top of the store and counts their items, subfolders included.
        QHash<QString, int> counted;
        for (auto m = summary.globalMatch(out); m.hasNext();) {
            const auto match = m.next();
            // Done and skipped counts are added together, because readpst counts every child item,
            // subfolders included.
            counted.insert(match.captured(1), match.captured(2).toInt() + match.captured(3).toInt());
        }
        const OurStore ours = ReadOurs(file);
        CStoreExporter ex;
        ASSERT_EQ(ex.OpenStore(file), store::StoreError::None);
        const QString storeName = ex.Reader().StoreName();
        const store::StoreFolder* top = nullptr;
        for (const store::StoreFolder& f : ours.folders)
            if (f.nid == 0x8022)
                top = &f;
        ASSERT_NE(top, nullptr);
        for (const store::StoreFolder& f : ours.folders) {
            // Checks only the top folder and folders whose path begins with the top folder's path.
            if (!ours.pathOf.value(f.nid).startsWith(ours.pathOf.value(top->nid)))
                continue;
            int subfolders = 0;
            for (const store::StoreFolder& g : ours.folders)
                subfolders += g.parentNid == f.nid && g.nid != f.nid;
            const int messages = int(ours.byPath.value(ours.pathOf.value(f.nid)).size());
            // The top of the store is reported under the store's name.
            const QString reportedAs = &f == top ? storeName : f.name;
            // Subtracts the subfolders that readpst counts as items. Example: Inbox with 2
            // messages and 1 subfolder is reported as 3, and 3 - 1 = 2. A folder missing from
            // readpst's output counts as 0.
            EXPECT_EQ(messages, counted.value(reportedAs, 0) - subfolders) << qPrintable(name) << " " << qPrintable(f.name);
            // The folder's stored content count must agree with the messages the node index walk
            // found.
            EXPECT_EQ(int(f.contentCount), messages) << qPrintable(name) << " " << qPrintable(f.name);
        }
    }
}

TEST(RealStores, SubjectPrefixMarkerIsDropped)
{
    REQUIRE_SHARED_FIXTURES();
    const OurStore ours = ReadOurs(testsupport::FixturesDir() + "/pst/32-bit.pst");
    const QList<OurMessage> calendar = ours.byPath.value("Top of Personal Folders/Calendar");
    ASSERT_EQ(calendar.size(), 1);
    EXPECT_EQ(calendar.first().subject, "Updated: Olympus training for new hires");
    EXPECT_EQ(calendar.first().sender, "Cyndy Foulkrod");
    // The appointment's start, found through the store's own id for the named property.
    EXPECT_EQ(calendar.first().start, "Aug 19, 2004 18:30:00");
    CStoreExporter ex;
    ASSERT_EQ(ex.OpenStore(testsupport::FixturesDir() + "/pst/32-bit.pst"), store::StoreError::None);
    EXPECT_NE(ex.AppointmentMap().Map(0x820D), 0x820D);
}
