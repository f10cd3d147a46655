/*
 * An empty recovery wizard page that takes the dialog look and a minimum size in dialog units.
 */
#include "recovery/DlgPageSecond1.h"

#include "recovery/RecoveryLook.h"

CDlgPageSecond1::CDlgPageSecond1(QWidget* parent)
    : QWizardPage(parent)
{
    setObjectName(QStringLiteral("CDlgPageSecond1"));
    recoverylook::ApplyDialogLook(this);
    setMinimumSize(CDialogUnits(font()).Size(186, 90));
}
