#pragma once
// @short Icons by file type, shared by the whole process like a system image list.

#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>

/// The process-wide icon list: an index stands for one file type.
class SystemImageList
{
public:
    int Count() const { return m_icons.size(); }
    QIcon Icon(int index) const { return m_icons.value(index); }

private:
    friend class CSystemImageList;
    QList<QIcon> m_icons;
    QHash<QString, int> m_byType;
};

class CSystemImageList
{
public:
    virtual ~CSystemImageList() = default;

    /// The shared icon list; it belongs to the process, callers never delete it.
    SystemImageList* GetImageList(bool small) const;

    /// Index of the icon for the file type that `fileName`'s extension names (the file need not exist).
    int GetIconIndex(const QString& fileName, bool small) const;
};
