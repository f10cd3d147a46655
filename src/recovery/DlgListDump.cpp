/*
 * A resizable list dialog whose double click writes all the list's rows to a dump file. The
 * constructor lays out the list and the OK and Cancel buttons in dialog units, then watches the
 * list's viewport for double clicks. eventFilter hands each double click to OnListDblClk, which
 * gathers the cells of every row, formats them with ListDumpText and writes them with
 * WriteListDump into DumpFolder, showing a message box when the write fails. Once the dialog is
 * visible, resizeEvent stretches the list over the whole client area.
 */
#include "recovery/DlgListDump.h"

#include "export/WorkFolders.h"
#include "platform/MessageBox.h"
#include "recovery/ListDump.h"
#include "recovery/RecoveryLook.h"

#include <QEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QTreeWidget>

using namespace recoverylook;

CDlgListDump::CDlgListDump(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("CDlgListDump"));
    setWindowTitle(QStringLiteral("Dialog"));
    ApplyDialogLook(this);
    const CDialogUnits du(font());
    resize(du.Size(328, 271));
    setSizeGripEnabled(true);

    m_list = new QTreeWidget(this);
    m_list->setGeometry(du.Rect(7, 7, 314, 235));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A single untitled column is the starting point; the list's owner sets the real column count
    // and names.
    m_list->setHeaderLabels({QString()}); // the list's owner names its columns
    // Mouse events of a tree widget arrive at its viewport, not the tree itself, so the filter is
    // set there.
    m_list->viewport()->installEventFilter(this);
    QPushButton* ok = AddButton(this, du, {217, 250, 50, 14}, QStringLiteral("OK"));
    ok->setDefault(true);
    QPushButton* cancel = AddButton(this, du, {271, 250, 50, 14}, QStringLiteral("Cancel"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString CDlgListDump::DumpFolder() const
{
    return m_dumpFolder.isEmpty() ? GetModuleTempFolder() : m_dumpFolder;
}

void CDlgListDump::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Once the dialog is up, the list takes the whole client area, over the buttons.
    if (isVisible() && m_list) {
        m_list->setGeometry(0, 0, event->size().width(), event->size().height());
        m_list->raise();
    }
}

bool CDlgListDump::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonDblClick)
        OnListDblClk();
    // The double click is not swallowed: it still reaches the base filter and the list.
    return QDialog::eventFilter(watched, event);
}

void CDlgListDump::OnListDblClk()
{
    QList<QStringList> rows;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_list->topLevelItem(i);
        QStringList cells;
        // Columns the item lacks come back as empty texts, so each row has kListDumpColumns cells.
        for (int column = 0; column < kListDumpColumns; ++column)
            cells << item->text(column);
        rows << cells;
    }
    const QString folder = DumpFolder();
    QString error;
    if (!WriteListDump(folder, ListDumpText(rows), &error))
        AfxMessageBox(QStringLiteral("%1%2: %3").arg(folder, QLatin1String(kListDumpFileName), error), MB_OK, this);
}
