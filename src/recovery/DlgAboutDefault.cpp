#include "recovery/DlgAboutDefault.h"

#include "controls/MdcText.h"
#include "controls/RichText.h"
#include "recovery/RecoveryLook.h"

#include <QLabel>
#include <QPushButton>

using namespace recoverylook;

CDlgAboutDefault::CDlgAboutDefault(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CDlgAboutDefault"));
    setWindowTitle(QStringLiteral("About Tabrix EML Viewer"));
    ApplyDialogLook(this);
    // Dialog units come from the font, so the size and every position below scale with it; 235 by
    // 55 units is the whole dialog.
    const CDialogUnits du(font());
    setFixedSize(du.Size(235, 55));

    m_textBox = new CMdcText(this);
    m_textBox->hide();
    m_richText = new CRichText(this);
    m_richText->hide();

    auto* icon = new QLabel(this);
    icon->setGeometry(du.Rect(11, 14, 24, 24));
    // The logo is scaled to fit 24 by 24 units while keeping its aspect ratio.
    icon->setPixmap(QPixmap(QStringLiteral(":/images/logo-189.png")).scaled(du.Size(24, 24), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_version = AddStatic(this, du, {42, 10, 130, 8}, QStringLiteral("Tabrix EML Viewer, Version 10.09.01"));
    AddStatic(this, du, {42, 26, 130, 8}, QStringLiteral("Copyright (C) Tabrix Software"));
    m_ok = AddButton(this, du, {178, 7, 50, 16}, QStringLiteral("OK"));
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
}
