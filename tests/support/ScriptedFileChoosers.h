#pragma once
// @short Answers the file and folder choosers with prepared paths for one test, recording what was asked.

#include "platform/FileChoosers.h"

#include <QStringList>

namespace testsupport {

class ScriptedFileChoosers : public IFileChoosers
{
public:
    ScriptedFileChoosers() : m_previous(SetFileChoosers(this)) {}
    ~ScriptedFileChoosers() override { SetFileChoosers(m_previous); }
    ScriptedFileChoosers(const ScriptedFileChoosers&) = delete;
    ScriptedFileChoosers& operator=(const ScriptedFileChoosers&) = delete;

    QString OpenFile(QWidget*, const QString&, const QString& nameFilter, const QString&) override
    {
        filters << nameFilter;
        return file;
    }

    QUrl Folder(QWidget*, const QString& title, const QString& start) override
    {
        titles << title;
        starts << start;
        return folder;
    }

    QString file;   ///< what the Open dialog answers (empty: cancelled)
    QUrl folder;    ///< what the folder chooser answers (empty: cancelled)
    QStringList filters;
    QStringList titles;
    QStringList starts;

private:
    IFileChoosers* m_previous;
};

} // namespace testsupport
