/*
 * Builds a fixed-size settings dialog of five check boxes laid out in dialog units, and keeps them
 * in step with the public `m_options` array. `exec` first copies `m_options` into the boxes, then
 * runs the modal loop. OK copies the boxes back into `m_options` and writes each option to the
 * profile; Cancel leaves `m_options` as it was. Boxes and options are both indexed by option
 * number minus one, not by their order on screen.
 */
#include "frame/VantrelAdvanceSettingDlg.h"

#include "frame/DialogUnits.h"
#include "platform/Profile.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>

CVantrelAdvanceSettingDlg::CVantrelAdvanceSettingDlg(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CVantrelAdvanceSettingDlg"));
    setWindowTitle(QStringLiteral("Settings"));
    setFont(CDialogUnits::DialogFont());
    const CDialogUnits du(font());
    setFixedSize(du.Size(316, 158));

    // Each box goes into slot option − 1, so the array order is not the screen order. The screen
    // shows options 1, 2, 4 and 5, then 3 inside the group.
    auto box = [&](int option, const QString& text, QRect rect) {
        auto* check = new QCheckBox(text, this);
        check->setGeometry(rect);
        m_boxes[option - 1] = check;
    };
    box(1, QStringLiteral("Ask for EDB database version"), du.Rect(7, 16, 269, 10));
    box(2, QStringLiteral("Show all type of items in folder"), du.Rect(7, 32, 293, 10));
    box(4, QStringLiteral("Consider all Pages of database as badly corrupted"), du.Rect(7, 48, 260, 10));
    box(5, QStringLiteral("Get \"From\" field from message table"), du.Rect(7, 64, 216, 10));
    auto* group = new QGroupBox(QStringLiteral("Advance Scan  mode setting"), this);
    group->setGeometry(du.Rect(7, 82, 302, 40));
    box(3, QStringLiteral("Show all messages in folder without checking the content existence"),
        du.Rect(16, 100, 282, 10));
    // Option 3's box sits inside the group box's area, and raising it keeps it stacked above that
    // sibling.
    m_boxes[2]->raise();

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(du.Rect(98, 129, 50, 14));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setGeometry(du.Rect(168, 129, 50, 14));
    connect(ok, &QPushButton::clicked, this, &CVantrelAdvanceSettingDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString VantrelSettingSection(int n)
{
    return QStringLiteral("CVantrelAdvanceSettingDlg%1").arg(n);
}

QString VantrelSettingEntry(int n)
{
    return QStringLiteral("Check%1").arg(n);
}

void CVantrelAdvanceSettingDlg::OnInitDialog()
{
    for (int n = 1; n <= 5; ++n)
        m_boxes[n - 1]->setChecked(m_options[n - 1]);
}

void CVantrelAdvanceSettingDlg::OnOK()
{
    // The options are all read before any is written, so the profile receives one consistent set.
    for (int n = 1; n <= 5; ++n)
        m_options[n - 1] = m_boxes[n - 1]->isChecked();
    for (int n = 1; n <= 5; ++n)
        Profile::WriteProfileInt(VantrelSettingSection(n), VantrelSettingEntry(n), m_options[n - 1] ? 1 : 0);
    accept();
}

int CVantrelAdvanceSettingDlg::exec()
{
    // The boxes are refreshed from `m_options` on every run, so a caller must set the options
    // before calling `exec`.
    OnInitDialog();
    return QDialog::exec();
}
