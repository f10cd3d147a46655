#pragma once
// @short Steps for a ModalScript that answer the save wizard's two choosers: the folder chooser and
// the Outlook Express folder picker.

#include "support/ModalScript.h"
#include "wizard/DlgSelectOEFolder.h"

#include <QFileDialog>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace testsupport {

/// Chooses `folder` in the folder chooser (its Choose button); an empty folder cancels it.
inline ModalScript::Action ChooseFolder(const QString& folder, QString* title = nullptr)
{
    return [=](QWidget* modal) {
        auto* chooser = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(chooser, nullptr) << modal->objectName().toStdString();
        if (title)
            *title = chooser->windowTitle();
        if (folder.isEmpty()) {
            chooser->reject();
            return;
        }
        chooser->setDirectory(folder);
        static_cast<QDialog*>(chooser)->accept();
    };
}

/// Picks the mail folder named `name` in the Outlook Express folder picker and presses OK; an empty
/// name presses Cancel.
inline ModalScript::Action PickMailFolder(const QString& name)
{
    return [=](QWidget* modal) {
        auto* picker = qobject_cast<CDlgSelectOEFolder*>(modal);
        ASSERT_NE(picker, nullptr) << modal->objectName().toStdString();
        if (name.isEmpty()) {
            ModalScript::ClickButton(picker, QStringLiteral("Cancel"));
            return;
        }
        const QList<QTreeWidgetItem*> found = picker->Tree()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        picker->Tree()->setCurrentItem(found.first());
        ModalScript::ClickButton(picker, QStringLiteral("OK"));
    };
}

} // namespace testsupport
