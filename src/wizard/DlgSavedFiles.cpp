/*
 * Shows a dialog after an MSG or EML export: a line naming the file type, the output folder as a
 * link that opens it, and OK. The caller sets m_msg and m_outputFolder after construction. The
 * texts are filled on the first show, so later changes to those members are not shown.
 */
#include "wizard/DlgSavedFiles.h"

#include "controls/LinkStatic.h"
#include "frame/DialogUnits.h"
#include "frame/FrameColors.h"
#include "platform/Shell.h"

#include <QLabel>
#include <QPushButton>

void OpenOutputFolder(const QString& folder)
{
    ShellOpen(folder);
}

CDlgSavedFiles::CDlgSavedFiles(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CDlgSavedFiles"));
    setWindowTitle(QStringLiteral("Saved Files"));
    setFont(CDialogUnits::DialogFont());
    const CDialogUnits du(font());
    // The dialog has a fixed size in dialog units, so it scales with the dialog font.
    setFixedSize(du.Size(357, 76));
    PaintCaptionBlue(this);

    m_text = new QLabel(this);
    m_text->setGeometry(du.Rect(7, 7, 346, 13));
    m_link = new CLinkStatic(QString(), this);
    m_link->setGeometry(du.Rect(8, 27, 349, 24));
    m_link->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_link->setWordWrap(true);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setGeometry(du.Rect(152, 54, 50, 14));
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    // A click on the link opens the folder and leaves the dialog open.
    connect(m_link, &CLinkStatic::clicked, this, &CDlgSavedFiles::OnOpenFolder);
}

void CDlgSavedFiles::OnInitDialog()
{
    m_initialised = true;
    m_link->setText(m_outputFolder);
    // Any nonzero m_msg gives the MSG text; zero gives the EML text.
    m_text->setText(m_msg ? QStringLiteral("MSG files have been saved successfully to the following location:")
                          : QStringLiteral("EML files have been saved successfully to the following location:"));
}

void CDlgSavedFiles::OnOpenFolder()
{
    OpenOutputFolder(m_outputFolder);
}

void CDlgSavedFiles::showEvent(QShowEvent* event)
{
    // The flag makes the texts be filled once, before the dialog first appears; showing it again
    // keeps them.
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}
