/*
 * Looks for the help page in the start folder and then beside the program, and opens it through
 * the desktop without waiting. It reports a page it cannot find at once, and a failed open later
 * through the opener's callback.
 */
#include "frame/HelpFile.h"

#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"

#include <QFileInfo>
#include <QPointer>
#include <QWidget>

namespace {
constexpr const char* kHelpMissing = " file not exist, please reinstall software ";
}

QString FindHelpFile(const QString& startFolder, const QString& programFolder)
{
    for (const QString& folder : {startFolder, programFolder}) {
        // An empty folder is skipped rather than joined with the file name.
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
    // The callback may run after `owner` is destroyed; QPointer then yields null instead of a
    // dangling pointer. `path` is captured by value for the same reason.
    QPointer<QWidget> boxOwner(owner);
    ShellOpenPage(path, section, [path, boxOwner] {
        AfxMessageBox(HelpPageNotOpenedText(path), MB_OK, boxOwner.data());
    });
    return true;
}

QString HelpPageNotOpenedText(const QString& path)
{
    return QStringLiteral("No program could open the help page:\n%1\nOpen this file in a web browser to read it.").arg(path);
}
