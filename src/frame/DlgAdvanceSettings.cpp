/*
 * Runs a dialog with one check box that carries m_recurse both ways. exec first calls
 * OnInitDialog, which copies m_recurse into the box and replaces its text. OK copies the box back
 * into m_recurse and accepts, while Cancel rejects and leaves m_recurse as it was.
 */
#include "frame/DlgAdvanceSettings.h"

#include "frame/DialogUnits.h"
#include "frame/FrameColors.h"

#include <QCheckBox>
#include <QPushButton>

CDlgAdvanceSettings::CDlgAdvanceSettings(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CDlgAdvanceSettings"));
    setWindowTitle(QStringLiteral("Advance Settings"));
    setFont(CDialogUnits::DialogFont());
    const CDialogUnits du(font());
    setFixedSize(du.Size(244, 63));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kCaptionBlue);
    setPalette(pal);

    // This text only shows until exec runs OnInitDialog.
    m_check = new QCheckBox(QStringLiteral("Enable Advance Scan"), this);
    m_check->setGeometry(du.Rect(16, 20, 120, 10));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(du.Rect(64, 41, 50, 14));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setGeometry(du.Rect(128, 41, 50, 14));
    connect(ok, &QPushButton::clicked, this, &CDlgAdvanceSettings::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CDlgAdvanceSettings::OnInitDialog()
{
    m_check->setChecked(m_recurse);
    m_check->setText(QStringLiteral("Recurse sub folders"));
}

void CDlgAdvanceSettings::OnOK()
{
    m_recurse = m_check->isChecked();
    accept();
}

int CDlgAdvanceSettings::exec()
{
    // Refreshes the box on every run, so a value set after construction shows.
    OnInitDialog();
    return QDialog::exec();
}
