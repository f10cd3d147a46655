#pragma once
// @short The list dialog: a resizable list whose double click writes its rows to "rrr.txt" in the user's private temporary folder.

#include <QDialog>

class QPushButton;
class QTreeWidget;

class CDlgListDump : public QDialog
{
    Q_OBJECT
public:
    explicit CDlgListDump(QWidget* parent = nullptr);

    /// Where the dump is written: the program's temporary folder, private to the user, unless set.
    void SetDumpFolder(const QString& folder) { m_dumpFolder = folder; }
    QString DumpFolder() const;

    /// Writes every row's first seven cells; a failure is told with the system's reason.
    void OnListDblClk();

    QTreeWidget* List() const { return m_list; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTreeWidget* m_list = nullptr;
    QString m_dumpFolder;
};
