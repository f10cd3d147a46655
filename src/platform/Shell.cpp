#include "platform/Shell.h"

#include <QDesktopServices>
#include <QUrl>

bool ShellOpen(const QString& pathOrAddress)
{
    if (pathOrAddress.isEmpty())
        return false;
    static const QStringList schemes = {QStringLiteral("http:"), QStringLiteral("https:"),
                                        QStringLiteral("mailto:")};
    for (const QString& scheme : schemes) {
        if (pathOrAddress.startsWith(scheme, Qt::CaseInsensitive))
            return QDesktopServices::openUrl(QUrl(pathOrAddress, QUrl::StrictMode));
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(pathOrAddress));
}
