/*
 * Gives out Qt's file dialogs as the default choosers, and lets a test put its own in their place
 * through one global pointer that FileChoosers() checks on every call. It also turns paired filter
 * strings into the dialog's filter form.
 */
#include "platform/FileChoosers.h"

#include <QFileDialog>

namespace {

class CRealFileChoosers : public IFileChoosers
{
public:
    QString OpenFile(QWidget* owner, const QString& title, const QString& nameFilter, const QString& start) override
    {
        return QFileDialog::getOpenFileName(owner, title, start, nameFilter);
    }

    QUrl Folder(QWidget* owner, const QString& title, const QString& start) override
    {
        return QFileDialog::getExistingDirectoryUrl(owner, title, QUrl::fromLocalFile(start),
                                                    QFileDialog::ShowDirsOnly);
    }
};

CRealFileChoosers g_realChoosers;
IFileChoosers* g_choosers = nullptr;

} // namespace

IFileChoosers& FileChoosers()
{
    return g_choosers ? *g_choosers : g_realChoosers;
}

IFileChoosers* SetFileChoosers(IFileChoosers* choosers)
{
    IFileChoosers* previous = g_choosers;
    g_choosers = choosers;
    return previous;
}

QString FileDialogFilter(const QString& pairedFilter)
{
    const QStringList parts = pairedFilter.split(QLatin1Char('|'));
    QStringList filters;
    // The loop takes the parts in pairs and stops at the first pair with both parts empty. A final
    // part left without a partner is skipped. Example: "Text|*.txt;*.log||" splits into four parts
    // and gives "Text (*.txt *.log)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty() && parts[i + 1].isEmpty())
            break;
        filters << QStringLiteral("%1 (%2)").arg(parts[i], QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')));
    }
    return filters.join(QStringLiteral(";;"));
}
