#pragma once
// @short Stands in for the desktop's page opener while it lives: records the pages it is given and
// answers as the test says, at once or when the test answers the ones kept.

#include "platform/Shell.h"

#include <QList>
#include <QUrl>

#include <functional>

namespace testsupport {

class ScriptedPageOpener : public IPageOpener
{
public:
    explicit ScriptedPageOpener(bool opens = true) : opens(opens), m_previous(SetPageOpener(this)) {}
    ~ScriptedPageOpener() override { SetPageOpener(m_previous); }
    ScriptedPageOpener(const ScriptedPageOpener&) = delete;
    ScriptedPageOpener& operator=(const ScriptedPageOpener&) = delete;

    void Open(const QUrl& url, std::function<void(bool opened)> done) override
    {
        urls.append(url);
        if (answerLater)
            kept.append(std::move(done));
        else
            done(opens);
    }

    /// Answers the pages kept so far.
    void AnswerKept(bool opened)
    {
        const auto answers = std::move(kept);
        kept.clear();
        for (const auto& done : answers)
            done(opened);
    }

    bool opens;
    bool answerLater = false; ///< keep each page's answer until AnswerKept()
    QList<QUrl> urls;
    QList<std::function<void(bool opened)>> kept;

private:
    IPageOpener* m_previous;
};

} // namespace testsupport
