/*
 * Shows a dialog after a PST export: a fixed message, the output folder as a link opened through
 * OpenOutputFolder, and a read-only two-column table of PST files and their store names. The
 * caller fills m_outputFolder, m_savedPstFiles and m_pstStoreNames before the first show.
 * showEvent then runs OnInitDialog once to fill the link and the table.
 */
#include "wizard/DlgSavedPstFiles.h"

#include "controls/LinkStatic.h"
#include "frame/DialogUnits.h"
#include "frame/FrameColors.h"
#include "wizard/DlgSavedFiles.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

CDlgSavedPstFiles::CDlgSavedPstFiles(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CDlgSavedPstFiles"));
    setWindowTitle(QStringLiteral("Saved Files"));
    setFont(CDialogUnits::DialogFont());
    const CDialogUnits du(font());
    setFixedSize(du.Size(360, 180));
    PaintCaptionBlue(this);

    m_text = new QLabel(QStringLiteral("New PST file (s) has been saved successfully. Open MS Outlook to check the "
                                       "recovered data.\r\nPST file (s) saved to the following location on your drive:"),
                        this);
    m_text->setGeometry(du.Rect(7, 7, 346, 19));
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_link = new CLinkStatic(QString(), this);
    m_link->setGeometry(du.Rect(8, 27, 349, 24));
    m_link->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_link->setWordWrap(true);

    m_list = new QTableWidget(0, 2, this);
    m_list->setGeometry(du.Rect(7, 55, 346, 95));
    m_list->setHorizontalHeaderLabels({QStringLiteral("File Name"), QStringLiteral("Outlook Store Name")});
    m_list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_list->verticalHeader()->hide();
    // Each row is the font's height plus 4 pixels tall.
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 4);
    m_list->setShowGrid(true);
    // The table is read-only and selects whole rows; long names are not wrapped.
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setWordWrap(false);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setGeometry(du.Rect(153, 159, 50, 14));
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_link, &CLinkStatic::clicked, this, &CDlgSavedPstFiles::OnOpenFolder);
}

void CDlgSavedPstFiles::OnInitDialog()
{
    m_initialised = true;
    for (int column = 0; column < 2; ++column)
        m_list->setColumnWidth(column, kColumnWidth);
    m_link->setText(m_outputFolder);
    // The table is emptied first, so filling it cannot leave rows from earlier.
    m_list->setRowCount(0);
    // Each report goes on top, so the file reported last is listed first. A file is named as it
    // is on disk: upper-cased, its path would name another file here.
    for (int i = 0; i < m_savedPstFiles.size(); ++i) {
        // Files [a.pst, b.pst] end up as rows b.pst, a.pst.
        m_list->insertRow(0);
        m_list->setItem(0, 0, new QTableWidgetItem(m_savedPstFiles.at(i)));
        // The store names are paired with the files by index. value() returns an empty string when
        // there are fewer names than files. With three files and two names, the third file is
        // inserted last, goes on top and has an empty store cell.
        m_list->setItem(0, 1, new QTableWidgetItem(m_pstStoreNames.value(i)));
    }
}

void CDlgSavedPstFiles::OnOpenFolder()
{
    OpenOutputFolder(m_outputFolder);
}

void CDlgSavedPstFiles::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}
