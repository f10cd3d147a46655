// One table of store folder trees through the four export roads (EML files, MSG files and a PST
// through the engine program, the user's Maildir), each read back by a reader of its own: the
// folders on disk, pypff and Dovecot. Every exported source folder has one destination of its own,
// below its own parent's, holding its own messages, under the same name on every road (in a PST,
// which keeps no separator in a name, that name with "_" for it).
#include "export/StoreExporter.h"
#include "frame/EngineReports.h"
#include "platform/CopyData.h"
#include "platform/MessageBox.h"
#include "support/DovecotStatus.h"
#include "support/EngineStores.h"
#include "support/Fixtures.h"
#include "support/PatientEngineStart.h"
#include "support/ScopedMaildir.h"
#include "support/ScopedRuntimeDir.h"
#include "support/ScopedTempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <functional>

using namespace enginetest;

namespace {

const QString kTop = QStringLiteral("Top of Personal Folders");

/// Destination folders below the top folder ("a/b/c") and the messages each holds.
using Tree = QMap<QString, int>;

std::string Lines(const Tree& tree)
{
    QStringList lines;
    for (auto it = tree.cbegin(); it != tree.cend(); ++it)
        lines << QStringLiteral("%1=%2").arg(it.key()).arg(it.value());
    return lines.join(QLatin1Char('\n')).toStdString();
}

/// Adds a folder holding `count` mails below `parent`.
SFolder& Add(SFolder& parent, const QString& name, int count)
{
    SFolder& folder = parent.AddFolder(name);
    for (int i = 1; i <= count; ++i)
        Mail(folder, QStringLiteral("%1 mail %2").arg(name).arg(i)).body = QStringLiteral("body");
    return folder;
}

/// A source folder chosen for export: the `occurrence`th folder of that name in the store's folder
/// order (parents before children, siblings in the order they were added).
struct Pick {
    QString name;
    int occurrence = 1;
};

struct TreeCase {
    const char* what;
    std::function<void(SFolder& top)> build;
    QList<Pick> exported; // empty: every folder
    Tree expected;
    Tree expectedPst; // empty: as expected
};

// Folders without a name, one of them holding a folder named as its parent's sibling, and two
// folders of one name.
void NamelessAndTwins(SFolder& top)
{
    SFolder& parent = Add(top, QStringLiteral("EmptyParent"), 1);
    Add(Add(parent, QString(), 3), QStringLiteral("Child"), 2);
    Add(parent, QStringLiteral("Child"), 1);
    Add(parent, QString(), 4);
    SFolder& twins = Add(top, QStringLiteral("DupParent"), 0);
    Add(twins, QStringLiteral("Dup"), 2);
    Add(twins, QStringLiteral("Dup"), 3);
}

const TreeCase kCases[] = {
    {"folders without a name and folders of one name",
     NamelessAndTwins,
     {},
     {{QStringLiteral("EmptyParent"), 1}, {QStringLiteral("EmptyParent/_"), 3}, {QStringLiteral("EmptyParent/_/Child"), 2},
      {QStringLiteral("EmptyParent/Child"), 1}, {QStringLiteral("EmptyParent/_ (2)"), 4}, {QStringLiteral("DupParent"), 0},
      {QStringLiteral("DupParent/Dup"), 2}, {QStringLiteral("DupParent/Dup (2)"), 3}}},
    {"a part of the same tree: the folders keep the names the whole tree gives them",
     NamelessAndTwins,
     {{QStringLiteral("Dup"), 2}, {QStringLiteral("Child"), 1}},
     {{QStringLiteral("EmptyParent"), 0}, {QStringLiteral("EmptyParent/_"), 0}, {QStringLiteral("EmptyParent/_/Child"), 2},
      {QStringLiteral("DupParent"), 0}, {QStringLiteral("DupParent/Dup (2)"), 3}}},
    {"names that look numbered, a real \"_\", nameless folders nested, and names in another case",
     [](SFolder& top) {
         Add(top, QStringLiteral("Same (2)"), 1);
         Add(top, QStringLiteral("Same"), 2);
         Add(top, QStringLiteral("Same"), 3);
         Add(top, QStringLiteral("_"), 1);
         Add(Add(Add(top, QString(), 1), QString(), 2), QString(), 1);
         Add(top, QStringLiteral("Inbox"), 1);
         Add(top, QStringLiteral("inbox"), 2);
     },
     {},
     {{QStringLiteral("Same (2)"), 1}, {QStringLiteral("Same"), 2}, {QStringLiteral("Same (3)"), 3}, {QStringLiteral("_"), 1},
      {QStringLiteral("_ (2)"), 1}, {QStringLiteral("_ (2)/_"), 2}, {QStringLiteral("_ (2)/_/_"), 1},
      {QStringLiteral("Inbox"), 1}, {QStringLiteral("inbox"), 2}}},
    {"names holding the PST path's separator, beside the folders they would otherwise be read as",
     [](SFolder& top) {
         Add(top, QStringLiteral("a\\b"), 2);
         Add(Add(top, QStringLiteral("a"), 1), QStringLiteral("b"), 3);
         Add(top, QStringLiteral("a_b"), 1);
         Add(top, QStringLiteral("\\"), 4);
         Add(top, QStringLiteral("\\lead"), 5);
         Add(top, QStringLiteral("trail\\"), 6);
         Add(top, QStringLiteral("p\\\\q"), 7);
     },
     {},
     {{QStringLiteral("a\\b"), 2}, {QStringLiteral("a"), 1}, {QStringLiteral("a/b"), 3}, {QStringLiteral("a_b"), 1},
      {QStringLiteral("\\"), 4}, {QStringLiteral("\\lead"), 5}, {QStringLiteral("trail\\"), 6},
      {QStringLiteral("p\\\\q"), 7}},
     // A PST keeps no separator in a name: it becomes "_", as in a file name, and a name met so is numbered.
     {{QStringLiteral("a_b"), 2}, {QStringLiteral("a"), 1}, {QStringLiteral("a/b"), 3}, {QStringLiteral("a_b (2)"), 1},
      {QStringLiteral("_"), 4}, {QStringLiteral("_lead"), 5}, {QStringLiteral("trail_"), 6},
      {QStringLiteral("p__q"), 7}}},
};

/// The folders below `top` and how many files ending in `suffix` each holds.
Tree FilesTree(const QString& top, const QString& suffix)
{
    Tree tree;
    QDirIterator it(top, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString dir = it.next();
        tree.insert(QDir(top).relativeFilePath(dir),
                    int(QDir(dir).entryList({QLatin1Char('*') + suffix}, QDir::Files | QDir::Hidden).size()));
    }
    return tree;
}

/// The folders below a PST's top folder, as pypff reads them; false when pypff is not installed.
bool PstTree(const QString& pst, Tree& tree)
{
    QProcess python;
    python.start(QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                       : QStringLiteral("python3"),
                 {testsupport::SourceDir() + QStringLiteral("/tests/export/data/pst_folders.py"), pst});
    EXPECT_TRUE(python.waitForFinished(120000));
    if (python.exitCode() == 77)
        return false;
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonObject folders = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    for (auto it = folders.constBegin(); it != folders.constEnd(); ++it)
        if (it.key().startsWith(kTop + QLatin1Char('/')))
            tree.insert(it.key().mid(kTop.size() + 1), it.value().toInt());
    return true;
}

/// The mailboxes below the top folder's, as Dovecot reads the Maildir at `root`.
Tree MaildirTree(const QString& root)
{
    Tree tree;
    const QMap<QString, testsupport::MailboxCounts> status = testsupport::DovecotStatus(root);
    for (auto it = status.cbegin(); it != status.cend(); ++it)
        if (it.key().startsWith(kTop + QLatin1Char('^')))
            tree.insert(it.key().mid(kTop.size() + 1).replace(QLatin1Char('^'), QLatin1Char('/')), it->messages);
    return tree;
}

/// The frame's side of the real engine program: its receiver takes the engine's reports. The
/// engine's temporary and runtime folders are private to it while this lasts.
class EngineReceiver
{
public:
    EngineReceiver()
    {
        EXPECT_TRUE(m_frame.Listen(QStringLiteral("frame ") + QUuid::createUuid().toString(),
                                   [this](const QString&, quint32 id, const QByteArray& report) {
                                       ApplyEngineReport(id, report, m_exporter, pstFiles, m_names);
                                       return 1u;
                                   }));
        SetMainCopyDataReceiver(&m_frame);
        m_previousBoxes = SetMessageBoxes(&m_boxes);
    }
    ~EngineReceiver()
    {
        SetMainCopyDataReceiver(nullptr);
        SetMessageBoxes(m_previousBoxes);
    }
    /// Exports the exporter's checked folders through the engine: a PST (store 1) or MSG files.
    ExportResult Export(CStoreExporter& exporter, quint8 store, const QString& destination)
    {
        m_exporter = &exporter;
        exporter.EngineLink().SetEngineFolder(testsupport::BinDir());
        exporter.EngineLink().SetLauncher(testsupport::PatientEngineStart());
        const ExportResult result = exporter.Export(1, store, 0, destination, 0, 0, QString());
        EXPECT_TRUE(testsupport::EngineEnded(exporter.EngineLink().WindowTitle())) << "the engine has ended";
        m_exporter = nullptr;
        return result;
    }

    QStringList pstFiles;

private:
    testsupport::ScopedRuntimeDir m_runtime;
    testsupport::ScopedTempDir m_temp;
    CCopyDataReceiver m_frame;
    CStoreExporter* m_exporter = nullptr;
    QStringList m_names;
    CScriptedMessageBoxes m_boxes;
    IMessageBoxes* m_previousBoxes = nullptr;
};

} // namespace

TEST(FolderTreeRoads, EverySourceFolderHasADestinationOfItsOwnOnEveryRoad)
{
    for (const TreeCase& c : kCases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("tree.pst"));
        CStoreBuilder builder;
        c.build(builder.Top());
        ASSERT_TRUE(builder.Write(source, EStoreLayout::Unicode64, EStoreEncoding::Permutative));
        const auto opened = [&](CStoreExporter& exporter) {
            exporter.SetWorkFolder(dir.path() + QLatin1Char('/'));
            exporter.SetSourceStorePath(source);
            EXPECT_EQ(exporter.OpenStore(source), store::StoreError::None);
            QMap<QString, int> seen;
            for (const store::StoreFolder& f : exporter.StoreFolders()) {
                const int occurrence = ++seen[f.name];
                bool picked = c.exported.isEmpty();
                for (const Pick& p : c.exported)
                    picked = picked || (p.name == f.name && p.occurrence == occurrence);
                exporter.SetFolderChecked(f.nid, picked);
            }
        };
        const auto expectDone = [](const CStoreExporter& exporter, ExportResult result) {
            EXPECT_EQ(result, ExportResult::Done) << exporter.LastExportSummary().failure.toStdString();
        };

        {
            CStoreExporter exporter;
            opened(exporter);
            QTemporaryDir out;
            expectDone(exporter, exporter.Export(0, 0, 0, out.path(), 0, 0, QString()));
            EXPECT_EQ(Lines(FilesTree(out.filePath(kTop), QStringLiteral(".eml"))), Lines(c.expected)) << "EML files";
        }
        {
            CStoreExporter exporter;
            opened(exporter);
            QTemporaryDir out;
            EngineReceiver engine;
            expectDone(exporter, engine.Export(exporter, 0, out.path()));
            EXPECT_EQ(Lines(FilesTree(out.filePath(kTop), QStringLiteral(".msg"))), Lines(c.expected)) << "MSG files";
        }
        {
            CStoreExporter exporter;
            opened(exporter);
            QTemporaryDir out;
            EngineReceiver engine;
            expectDone(exporter, engine.Export(exporter, 1, out.path()));
            ASSERT_EQ(engine.pstFiles.size(), 1);
            Tree pst;
            if (PstTree(engine.pstFiles.first(), pst)) {
                EXPECT_EQ(Lines(pst), Lines(c.expectedPst.isEmpty() ? c.expected : c.expectedPst))
                    << "PST, as pypff reads it";
            } else {
                ADD_FAILURE() << "pypff is not installed";
            }
        }
        {
            testsupport::ScopedMaildir maildir;
            CStoreExporter exporter;
            opened(exporter);
            expectDone(exporter, exporter.Export(0, 1, 0, QString(), 0, 0, QString()));
            if (testsupport::HaveDoveadm()) {
                EXPECT_EQ(Lines(MaildirTree(maildir.Root())), Lines(c.expected)) << "Maildir, as Dovecot reads it";
            } else {
                ADD_FAILURE() << "doveadm is not installed";
            }
        }
    }
}
