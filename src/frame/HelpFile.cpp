#include "frame/HelpFile.h"

#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"

#include <QFileInfo>

namespace {
constexpr const char* kHelpMissing = " file not exist, please reinstall software ";
}

QString FindHelpFile(const QString& startFolder, const QString& programFolder)
{
    for (const QString& folder : {startFolder, programFolder}) {
        if (folder.isEmpty())
            continue;
        const QString path = WithTrailingSeparator(folder) + QString::fromLatin1(kHelpFileName);
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

bool OpenHelpPage(const QString& startFolder, const QString& section, QWidget* owner)
{
    const QString path = FindHelpFile(startFolder, GetModuleFolder());
    if (path.isEmpty()) {
        AfxMessageBox(QString::fromLatin1(kHelpFileName) + QString::fromLatin1(kHelpMissing), MB_OK, owner);
        return false;
    }
    ShellOpenFile(path, section);
    return true;
}
