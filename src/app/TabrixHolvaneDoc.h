#pragma once
// @short The program's one document: it holds and stores nothing.

#include <QObject>
#include <QString>

class CTabrixHolvaneDoc : public QObject
{
    Q_OBJECT
public:
    explicit CTabrixHolvaneDoc(QObject* parent = nullptr);

    /// Re-initialises the empty document (Ctrl+N); nothing is asked, nothing changes on screen.
    bool OnNewDocument();
    /// "Opens" a file as the empty document: it must be a readable regular file; nothing is read.
    bool OnOpenDocument(const QString& path);

    QString PathName() const { return m_pathName; }

private:
    QString m_pathName;
};
