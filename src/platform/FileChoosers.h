#pragma once
// @short The desktop's file and folder choosers, behind an interface that tests can answer.

#include <QString>
#include <QUrl>

class QWidget;

class IFileChoosers
{
public:
    virtual ~IFileChoosers() = default;
    /// An existing file picked with an Open dialog; empty when cancelled.
    virtual QString OpenFile(QWidget* owner, const QString& title, const QString& nameFilter, const QString& start) = 0;
    /// A folder picked from `start`; empty when cancelled. A place that is no local folder comes back as
    /// a non-local address.
    virtual QUrl Folder(QWidget* owner, const QString& title, const QString& start) = 0;
};

/// The choosers in use: Qt's file dialogs unless a test installed others.
IFileChoosers& FileChoosers();
/// Installs the choosers that answer from now on (nullptr: the real ones); returns the previous.
IFileChoosers* SetFileChoosers(IFileChoosers* choosers);

/// Turns a filter of "description|pattern|...|" pairs into the file dialog's "description (pattern);;..." form.
QString FileDialogFilter(const QString& pairedFilter);
