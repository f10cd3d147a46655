/*
 * Classifies preview page paths by plain substring tests and gives attachment names without a dot
 * a ".msg" suffix for display.
 */
#include "views/PreviewPages.h"

bool IsFullPanePage(const QString& path)
{
    const QString lower = path.toLower();
    return lower.contains(QLatin1String("completed.html")) || lower.contains(QLatin1String("progress.html"))
        || lower.contains(QLatin1String("selfolder.mht"));
}

QString AttachmentDisplayName(const QString& name)
{
    if (name.contains(QLatin1Char('.')))
        return name;
    return name + QLatin1String(".msg");
}
