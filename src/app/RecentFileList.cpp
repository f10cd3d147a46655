/*
 * Keeps up to a fixed number of paths, newest first, and moves them to and from numbered values in
 * one profile section; Add changes only memory until WriteList stores it.
 */
#include "app/RecentFileList.h"

#include "platform/Profile.h"

namespace {
QString EntryName(int index)
{
    // Value names are one-based: index 0 is "File1".
    return QStringLiteral("File%1").arg(index + 1);
}
}

CRecentFileList::CRecentFileList(int size)
    : m_size(size)
{
}

void CRecentFileList::ReadList()
{
    m_entries.clear();
    for (int i = 0; i < m_size; ++i) {
        const QString path = Profile::GetProfileString(QString::fromLatin1(kSection), EntryName(i));
        if (!path.isEmpty() && !m_entries.contains(path))
            m_entries.append(path);
    }
}

void CRecentFileList::WriteList() const
{
    for (int i = 0; i < m_size; ++i)
        Profile::WriteProfileString(QString::fromLatin1(kSection), EntryName(i), m_entries.value(i));
}

void CRecentFileList::Add(const QString& path)
{
    if (path.isEmpty())
        return;
    // Example with size 4: [a,b,c,d] plus c gives [c,a,b,d], and then plus e gives [e,c,a,b].
    m_entries.removeAll(path);
    m_entries.prepend(path);
    while (m_entries.size() > m_size)
        m_entries.removeLast();
}
