#include "wizard/OeFolderPicker.h"

namespace {
OeFolderPickerRunner& Runner()
{
    static OeFolderPickerRunner runner;
    return runner;
}
} // namespace

OeFolderPick RunOeFolderPicker(QWidget* parent)
{
    if (Runner())
        return Runner()(parent);
    // The store's folder picker dialog is not part of this build yet: nothing can be picked, so
    // the destination stays empty and the wizard asks for one.
    return OeFolderPick();
}

OeFolderPickerRunner SetOeFolderPickerRunner(OeFolderPickerRunner runner)
{
    OeFolderPickerRunner previous = std::move(Runner());
    Runner() = std::move(runner);
    return previous;
}
