/*
 * Runs the outside store readers, readpst and pffexport, over a built store, and gathers their
 * exit status, merged output and every file they wrote into an SReaderOutput. Run waits for each
 * program and then loads the output folder with ReadTree. Find and FileContaining then search
 * those files by path. AllCombos and ComboName supply the layout and encoding pairs, and their
 * names, for parameterized tests.
 */
#include "support/StoreWriterTools.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace storewritertest {
namespace {

SReaderOutput Run(const QString& program, const QStringList& args, const QString& collect)
{
    SReaderOutput out;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // Waits up to 10 seconds to start and 5 minutes to finish. A run that fails either wait
    // returns the default output, with ran false and no files.
    if (!p.waitForStarted(10000))
        return out;
    if (!p.waitForFinished(300000)) {
        p.kill();
        p.waitForFinished();
        return out;
    }
    // ran is true only for a normal exit, so a crash with any exit code still counts as not run.
    out.ran = p.exitStatus() == QProcess::NormalExit;
    out.exitCode = p.exitCode();
    out.log = QString::fromLocal8Bit(p.readAll());
    out.files = ReadTree(collect);
    return out;
}

} // namespace

const std::vector<SCombo>& AllCombos()
{
    using storewriter::EStoreEncoding;
    using storewriter::EStoreLayout;
    // Built once on first call: each layout paired with each of the three encodings, six in all.
    static const std::vector<SCombo> combos {
        {EStoreLayout::Ansi32, EStoreEncoding::None},         {EStoreLayout::Ansi32, EStoreEncoding::Permutative},
        {EStoreLayout::Ansi32, EStoreEncoding::Cyclic},       {EStoreLayout::Unicode64, EStoreEncoding::None},
        {EStoreLayout::Unicode64, EStoreEncoding::Permutative}, {EStoreLayout::Unicode64, EStoreEncoding::Cyclic},
    };
    return combos;
}

std::string ComboName(const testing::TestParamInfo<SCombo>& info)
{
    // Indexed by the encoding's integer value, so this order must follow the enum's order.
    const char* encodings[] = {"None", "Permutative", "Cyclic"};
    return std::string(info.param.layout == storewriter::EStoreLayout::Ansi32 ? "Ansi32" : "Unicode64")
        + encodings[int(info.param.encoding)];
}

QString FindTool(const QString& name)
{
    return QStandardPaths::findExecutable(name);
}

QMap<QString, QByteArray> ReadTree(const QString& folder)
{
    QMap<QString, QByteArray> files;
    const QDir base(folder);
    // Walks subfolders and includes hidden files. A file that cannot be opened is skipped without
    // notice.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            files.insert(base.relativeFilePath(path), f.readAll());
    }
    return files;
}

QStringList SReaderOutput::Find(const QString& suffix) const
{
    QStringList found;
    for (auto it = files.constBegin(); it != files.constEnd(); ++it)
        if (it.key().endsWith(suffix))
            found.append(it.key());
    return found;
}

QString SReaderOutput::FileContaining(const QByteArray& text, const QString& under) const
{
    // QMap goes through keys in sorted order, so "first" means the lowest path. An empty under
    // matches every path.
    for (auto it = files.constBegin(); it != files.constEnd(); ++it)
        if (it.key().startsWith(under) && it.value().contains(text))
            return it.key();
    return QString();
}

SReaderOutput RunReadpst(const QString& store, const QString& work)
{
    const QString dir = work + QStringLiteral("/readpst");
    QDir().mkpath(dir);
    return Run(FindTool(QStringLiteral("readpst")), {QStringLiteral("-S"), QStringLiteral("-q"), QStringLiteral("-j"), QStringLiteral("0"), QStringLiteral("-o"), dir, store},
               dir);
}

SReaderOutput RunPffexport(const QString& store, const QString& work)
{
    const QString target = work + QStringLiteral("/pff");
    // Files are collected from target plus ".export", not from target itself, and no folder is
    // created beforehand.
    return Run(FindTool(QStringLiteral("pffexport")),
               {QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("all"), QStringLiteral("-f"), QStringLiteral("all"),
                QStringLiteral("-t"), target, store},
               target + QStringLiteral(".export"));
}

} // namespace storewritertest
