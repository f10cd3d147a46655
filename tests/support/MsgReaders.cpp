/*
 * Reads Outlook item files for tests through two outside tools: msgconvert, and a Python that can
 * import olefile. RunTool is the shared path: it allows ten seconds to start and five minutes to
 * finish, and succeeds only on a normal exit with code zero. ReadOleFile finds a suitable Python,
 * runs the embedded olefile script and parses its tab-separated lines into an SOleFile.
 */
#include "support/MsgReaders.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace testsupport {
namespace {

// One line per entry: R (root class id), S (storage path, class id), F (stream path, base64 bytes).
const char kOleDumpScript[] = R"(
import base64, sys, olefile
ole = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)
out = sys.stdout
out.write('R\t\t' + ole.root.clsid + '\n')
for e in ole.listdir(streams=False, storages=True):
    out.write('S\t' + '/'.join(e) + '\t' + ole.getclsid(e) + '\n')
for e in ole.listdir(streams=True, storages=False):
    out.write('F\t' + '/'.join(e) + '\t' + base64.b64encode(ole.openstream(e).read()).decode() + '\n')
)";

bool RunTool(const QString& program, const QStringList& args, QByteArray& output, QString& log)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        log = program + QStringLiteral(" did not start");
        return false;
    }
    // On timeout the child is killed and waited for before the failure is reported.
    if (!p.waitForFinished(300000)) {
        p.kill();
        p.waitForFinished();
        log = program + QStringLiteral(" did not finish");
        return false;
    }
    output = p.readAllStandardOutput();
    // Standard error is kept even on success, so callers can show the tool's warnings.
    log = QString::fromLocal8Bit(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

bool HaveMsgconvert()
{
    return !QStandardPaths::findExecutable(QStringLiteral("msgconvert")).isEmpty();
}

QByteArray MsgconvertToEml(const QString& msgPath, QString* log)
{
    QByteArray eml;
    QString text;
    // Partial output from a failed run is dropped, so an empty result always means failure.
    if (!RunTool(QStringLiteral("msgconvert"), {QStringLiteral("--outfile"), QStringLiteral("-"), msgPath}, eml, text))
        eml.clear();
    if (log)
        *log = text;
    return eml;
}

QString OlefilePython()
{
    // The system's Python carries the distribution's olefile; a Python earlier on PATH may not.
    for (const QString& python : {QStringLiteral("/usr/bin/python3"), QStandardPaths::findExecutable(QStringLiteral("python3"))}) {
        QByteArray out;
        QString log;
        // An empty path from findExecutable is skipped; the first Python whose olefile import
        // succeeds is returned.
        if (!python.isEmpty() && RunTool(python, {QStringLiteral("-c"), QStringLiteral("import olefile")}, out, log))
            return python;
    }
    return QString();
}

SOleFile ReadOleFile(const QString& path)
{
    SOleFile file;
    const QString python = OlefilePython();
    if (python.isEmpty()) {
        file.log = QStringLiteral("no Python with olefile");
        return file;
    }
    QByteArray out;
    // On a failed run, ok stays false and log holds the tool's error output.
    if (!RunTool(python, {QStringLiteral("-c"), QString::fromLatin1(kOleDumpScript), path}, out, file.log))
        return file;
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        // The R line still gives three fields, since its middle field is empty; the empty line
        // after the final newline gives one and is skipped.
        if (f.size() != 3)
            continue;
        const QString name = QString::fromUtf8(f[1]);
        if (f[0] == "R")
            file.rootClassId = QString::fromLatin1(f[2]);
        else if (f[0] == "S")
            file.storageClassIds.insert(name, QString::fromLatin1(f[2]));
        else if (f[0] == "F")
            file.streams.insert(name, QByteArray::fromBase64(f[2]));
    }
    file.ok = true;
    return file;
}

} // namespace testsupport
