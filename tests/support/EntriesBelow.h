#pragma once
// @short Everything below a folder (hidden entries and folders too), by path relative to it, sorted.

#include <QDir>
#include <QDirIterator>
#include <QStringList>

namespace testsupport {

inline QStringList EntriesBelow(const QString& root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(QDir(root).relativeFilePath(it.next()));
    entries.sort();
    return entries;
}

} // namespace testsupport
