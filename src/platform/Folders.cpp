/*
 * Returns the temporary, program and current folders, each passed through WithTrailingSeparator so
 * that callers can append a name directly.
 */
#include "platform/Folders.h"

#include <QCoreApplication>
#include <QDir>

QString WithTrailingSeparator(const QString& path)
{
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

QString GetTempFolder()
{
    return WithTrailingSeparator(QDir::tempPath());
}

QString GetModuleFolder()
{
    return WithTrailingSeparator(QCoreApplication::applicationDirPath());
}

QString GetCurrentFolder()
{
    return WithTrailingSeparator(QDir::currentPath());
}
