#pragma once
// @short Runs the Outlook Express folder picker for the save wizard and gives back the picked folder.

#include <QString>
#include <QtGlobal>

#include <functional>

class QWidget;

struct OeFolderPick
{
    bool picked = false;   ///< false after Cancel
    quint32 folderId = 0;  ///< the picked folder's id; only meaningful when picked
    QString folderName;    ///< the picked folder's name; empty after Cancel
};

/// Runs the picker modally with `parent` as its owner.
OeFolderPick RunOeFolderPicker(QWidget* parent);

using OeFolderPickerRunner = std::function<OeFolderPick(QWidget* parent)>;
/// Runs `runner` in place of the picker from now on (an empty one restores the picker); returns
/// the runner it replaces.
OeFolderPickerRunner SetOeFolderPickerRunner(OeFolderPickerRunner runner);
