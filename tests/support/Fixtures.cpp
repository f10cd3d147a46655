/*
 * Gives tests the shared fixture folder, the source folder and the build folder from paths fixed
 * at build time, with the fixture folder empty when it does not exist.
 */
#include "support/Fixtures.h"

#include <QDir>
#include <QFileInfo>

namespace testsupport {

QString FixturesDir()
{
    const QString dir = QDir::cleanPath(QStringLiteral(TABRIX_FIXTURES));
    return QFileInfo(dir).isDir() ? dir : QString();
}

QString SourceDir()
{
    return QStringLiteral(TABRIX_SOURCE_DIR);
}

QString BinDir()
{
    return QStringLiteral(TABRIX_BIN_DIR);
}

} // namespace testsupport
