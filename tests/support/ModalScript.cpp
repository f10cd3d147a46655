/*
 * Drives modal windows through a poll that re-arms itself every 5 ms and shares one State with the
 * script through a shared pointer. Then queues actions, and each poll hands the active modal
 * widget to the front action once it differs from the window the previous action got. Once no
 * action is left, an unexpected modal window fails the test and is rejected. The destructor only
 * marks the state dead, so the pending timer, which holds its own reference, stops on its next
 * run.
 */
#include "support/ModalScript.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <gtest/gtest.h>

namespace testsupport {

namespace {
constexpr int kPollMs = 5;
// A modal window that never comes up fails the test instead of hanging it.
constexpr qint64 kGiveUpMs = 20000;
} // namespace

ModalScript::ModalScript()
    : m_state(std::make_shared<State>())
{
    Poll(m_state);
}

ModalScript::~ModalScript()
{
    m_state->alive = false;
}

ModalScript& ModalScript::Then(Action action)
{
    m_state->actions.push_back(std::move(action));
    // Each newly queued action gets its own full give-up period.
    m_state->waitedMs = 0;
    return *this;
}

void ModalScript::Poll(const std::shared_ptr<State>& state)
{
    // The timer still owns the state after the script is gone; returning here without re-arming
    // ends the chain.
    if (!state->alive)
        return;
    // A fresh timer each time, so that the next poll also runs inside a modal loop that an action opens.
    QTimer::singleShot(kPollMs, [state] { Poll(state); });
    QWidget* modal = QApplication::activeModalWidget();
    if (state->actions.empty()) {
        // Remembering the window keeps one that stays up, such as a non-dialog, from being
        // reported again on every poll.
        if (modal && !state->handled.contains(modal)) {
            ADD_FAILURE() << "a modal window came up that no action expected: " << modal->objectName().toStdString();
            state->handled.append(modal);
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
        }
        return;
    }
    // At 5 ms a poll, about 4000 polls without a new window pass the 20000 ms limit.
    if (!modal || modal == state->last) {
        state->waitedMs += kPollMs;
        if (state->waitedMs > kGiveUpMs) {
            ADD_FAILURE() << "no modal window came up for the next action";
            state->actions.clear();
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
        }
        return;
    }
    state->last = modal;
    state->handled.append(modal);
    state->seen << modal->objectName();
    state->waitedMs = 0;
    // The action leaves the queue before it runs, so polls inside a modal loop it opens already
    // see the next action.
    Action action = std::move(state->actions.front());
    state->actions.pop_front();
    action(modal);
}

bool ModalScript::ClickButton(QWidget* window, const QString& text)
{
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        // A button text of "&Next" matches "Next"; the first visible, enabled match wins.
        if (button->text().remove(QLatin1Char('&')) == text && button->isVisible() && button->isEnabled()) {
            button->click();
            return true;
        }
    }
    return false;
}

} // namespace testsupport
