/*
 * Holds the save wizard's rules that need no window: which page Next leads to, the caption and
 * texts each page shows for the chosen output, the split list, and the checks that accept or
 * refuse a store-name prefix and a destination. The sheet asks NextPage for its order, and the
 * pages take their texts from here. Page validation takes its messages from the two checks, where
 * an empty message means accepted.
 */
#include "wizard/SaveWizardRules.h"

#include <QDir>

namespace savewizard {

int NextPage(int page, quint8 outputFamily, quint8 store)
{
    switch (page) {
    case kOutputFamilyPage:
        return kFormatPage;
    case kFormatPage:
        // Only PST output goes through page 2. Family 1 with store 1 leads to 2, while family 0
        // with store 1 (the mail store), or either family with store 0, goes straight to 3.
        return OutputOf(outputFamily, store) == SaveOutput::Pst ? kManagePstPage : kDestinationPage;
    case kManagePstPage:
        return kDestinationPage;
    default:
        // Page 3 and unknown ids give -1, which QWizard reads as the last page.
        return -1;
    }
}

QString PageCaption(int page)
{
    switch (page) {
    case kOutputFamilyPage:
    case kFormatPage:
        return QStringLiteral("Select Output Type");
    case kManagePstPage:
        return QStringLiteral("Manage Recovered PST");
    // Page 3 and any other id take the destination caption.
    default:
        return QStringLiteral("Select Destination Path");
    }
}

PageTexts OutputFamilyTexts()
{
    return {QStringLiteral("Select the output type option to save the recovered data"),
            QStringLiteral("Select this option to save the recovered data in Microsoft Outlook."),
            QStringLiteral("Select this option to save the recovered data in Outlook Express."),
            QStringLiteral("Save In Outlook"), QStringLiteral("Save In Outlook Express")};
}

PageTexts FormatTexts(quint8 outputFamily)
{
    // Only family 1 gets the Outlook texts; every other value gets the Outlook Express ones.
    if (outputFamily == 1)
        return {QStringLiteral("Select the desired MS Outlook file format to save the recovered data"),
                QStringLiteral("Select this option to save data in a new PST file"),
                QStringLiteral("Select this option to save all items in individual MSG files. Drag or double-click "
                               "MSG files to view its content in MS Outlook"),
                QStringLiteral("Save in PST"), QStringLiteral("Save in MSG")};
    return {QStringLiteral("Select the desired Outlook Express option to save the recovered data"),
            QStringLiteral("Select this option to save the recovered data in OE store. Output file will be saved in "
                           "DBX format"),
            QStringLiteral("Select this option to save all items in individual EML files.  Drag or double-click EML "
                           "files to view its content in Outlook Express"),
            QStringLiteral("Save in OE Store"), QStringLiteral("Save in EML")};
}

PageTexts ManagePstTexts()
{
    // Page 2 has no radio-button texts, so both option fields stay empty.
    return {QStringLiteral("Manage recovered PST data using Split option and Attach prefix to store name"),
            QStringLiteral("Select \"Do not split file\" option if you want to create single PST file.\r\nSelect other "
                           "PST size split options, if you want to split the PST file after a particular size."),
            QStringLiteral("Select \"Attach Prefix to Store Name\" option to add prefix to store name that will be "
                           "visible in Ms Outlook."),
            QString(), QString()};
}

PageTexts DestinationTexts(SaveOutput output)
{
    switch (output) {
    case SaveOutput::Pst:
        return {QStringLiteral("Select the desired location to save PST file"),
                QStringLiteral("Click Browse and select a location to save PST file"), QString(), QString(), QString()};
    case SaveOutput::Msg:
        return {QStringLiteral("Select the desired location to save MSG file(s)"),
                QStringLiteral("Click Browse and select a location to save MSG file(s)"), QString(), QString(),
                QString()};
    case SaveOutput::OeStore:
        return {QStringLiteral("Select the Outlook Express folder to save items"),
                QStringLiteral("Click Browse and select Outlook Express folder to save items"), QString(), QString(),
                QString()};
    case SaveOutput::Eml:
        // EML, and any value outside the enum, falls through to the EML texts below.
        break;
    }
    return {QStringLiteral("Select the desired location to save EML file(s)"),
            QStringLiteral("Click Browse and select a location to save EML file(s)"), QString(), QString(), QString()};
}

QStringList SplitOptions()
{
    // Seven entries at indexes 0 to 6, matching the split option's range in ExportOptions.
    return {QStringLiteral("Do not split file"),     QStringLiteral("Split file after 1gb"),
            QStringLiteral("Split file after 1.5 gb"), QStringLiteral("Split file after 2gb"),
            QStringLiteral("Split file after 2.5gb"), QStringLiteral("Split file after 3gb"),
            QStringLiteral("Split file after 3.5gb")};
}

QString CheckStorePrefix(const QString& prefix)
{
    // The checks run in order, so only the first fault is reported: "a:bcdefghijkl" gets the
    // character message, not the length one.
    if (prefix.isEmpty())
        return QStringLiteral("Please provide prefix");
    for (const QChar c : prefix)
        if (QStringView(u"\\/:*?\"<>|").contains(c))
            return QStringLiteral("Prefix can't contain any of the following characters:\r\n\\/:*?\"<>|");
    // Length counts UTF-16 units: ten are accepted and eleven refused.
    if (prefix.size() > kMaxPrefixLength)
        return QStringLiteral("Prefix cannot be greater then 10 characters");
    return QString();
}

QString CheckDestination(const QString& destination, SaveOutput output)
{
    // The mail-store destination is a picked folder's name, so only emptiness is checked. For the
    // other outputs, "out" is refused and "/tmp/out" is accepted.
    const bool needsFolder = output != SaveOutput::OeStore;
    if (destination.isEmpty() || (needsFolder && !QDir::isAbsolutePath(destination)))
        return QStringLiteral("Please provide destination folder path");
    return QString();
}

} // namespace savewizard
