#pragma once
// @short What the save wizard decides without a window: its page order, captions, texts and checks.

#include "wizard/ExportOptions.h"

#include <QString>

namespace savewizard {

enum PageId
{
    kOutputFamilyPage = 0, ///< Outlook or Outlook Express
    kFormatPage = 1,       ///< a store or files of that family
    kManagePstPage = 2,    ///< split and store-name prefix; PST output only
    kDestinationPage = 3   ///< where the output goes
};

/// The page Next leads to from `page`; -1 after the last. Page 2 is passed over unless the output
/// is a PST store.
int NextPage(int page, quint8 outputFamily, quint8 store);

/// The sheet's caption while `page` is shown.
QString PageCaption(int page);

/// The heading, the two help texts and the two radio buttons of a page.
struct PageTexts
{
    QString heading;
    QString help1;
    QString help2;
    QString option1;
    QString option2;
};

PageTexts OutputFamilyTexts();
/// Page 1's texts for the family chosen on page 0.
PageTexts FormatTexts(quint8 outputFamily);
/// Page 2's heading and help texts.
PageTexts ManagePstTexts();
/// Page 3's heading and first help text for the output; the second help text is the page's own.
PageTexts DestinationTexts(SaveOutput output);

/// The split list, index = split option.
QStringList SplitOptions();

/// The message that refuses a store-name prefix, or empty when the prefix is accepted.
QString CheckStorePrefix(const QString& prefix);

/// The message that refuses a destination, or empty when it is accepted. File output needs a
/// folder path, not the name of a mail folder left in the box by another output type.
QString CheckDestination(const QString& destination, SaveOutput output);

inline constexpr int kMaxPrefixLength = 10;

} // namespace savewizard
