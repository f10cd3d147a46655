#include "app/TabrixHolvaneDoc.h"

#include <QFile>
#include <QFileInfo>

CTabrixHolvaneDoc::CTabrixHolvaneDoc(QObject* parent)
    : QObject(parent)
{
}

bool CTabrixHolvaneDoc::OnNewDocument()
{
    m_pathName.clear();
    return true;
}

bool CTabrixHolvaneDoc::OnOpenDocument(const QString& path)
{
    // A FIFO or a device would block or never end on open: only regular files qualify.
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    m_pathName = info.absoluteFilePath();
    return true;
}
