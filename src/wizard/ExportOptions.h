#pragma once
// @short The save wizard's choices as the exporter takes them, and the output they name.

#include <QString>
#include <QtGlobal>

/// The seven values the Save command hands to the exporter, in the exporter's order.
struct ExportOptions
{
    quint8 outputFamily = 1;        ///< 1 Outlook, 0 Outlook Express
    quint8 store = 1;               ///< 1 a store (PST or Outlook Express store), 0 files (MSG or EML)
    quint8 hierarchyFromTop = 0;    ///< the folder paths start below the store's top folder
    QString destination;            ///< a folder path; the picked folder's name for the Outlook Express store
    quint32 oeParentFolderId = 0;   ///< the Outlook Express folder the export goes below
    int splitOption = 0;            ///< 0 to 6, the split list's index; only PST output reads it
    QString storeNamePrefix;        ///< empty unless a prefix was asked for
};

enum class SaveOutput
{
    Pst,     ///< a new PST store, written by the engine
    Msg,     ///< MSG files, written by the engine
    OeStore, ///< folders of the Outlook Express store
    Eml      ///< EML files
};

inline SaveOutput OutputOf(quint8 outputFamily, quint8 store)
{
    if (outputFamily == 1)
        return store == 1 ? SaveOutput::Pst : SaveOutput::Msg;
    return store == 1 ? SaveOutput::OeStore : SaveOutput::Eml;
}

inline SaveOutput OutputOf(const ExportOptions& options)
{
    return OutputOf(options.outputFamily, options.store);
}

/// The application object's save choices: the wizard keeps them up to date until the program ends,
/// and its Browse button decides by them.
struct CSaveChoices
{
    quint8 outputFamily = 0;
    quint8 store = 0;
    QString lastBrowsedFolder;
    quint32 oeParentFolderId = 0;
};
