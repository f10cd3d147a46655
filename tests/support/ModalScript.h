#pragma once
// @short Drives modal windows in tests: each action waits for the next modal window that comes up
// (a wizard, a dialog, a file chooser) and acts on it, in the order the actions were given.

#include <QPointer>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>

namespace testsupport {

class ModalScript
{
public:
    using Action = std::function<void(QWidget* modal)>;

    ModalScript();
    ~ModalScript();
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    /// The next modal window that becomes active (other than the one the previous action got)
    /// is handed to `action`. An action that opens another modal window may leave it to the next.
    /// A modal window that comes up when no action is left fails the test and is closed.
    ModalScript& Then(Action action);
    /// True when every action has run.
    bool Done() const { return m_state->actions.empty(); }
    /// Object names of the windows the actions got, in order.
    QStringList Seen() const { return m_state->seen; }

    /// Clicks the button with `text` (mnemonic marks ignored) among the window's children.
    static bool ClickButton(QWidget* window, const QString& text);

private:
    struct State
    {
        std::deque<Action> actions;
        QPointer<QWidget> last;
        QList<QPointer<QWidget>> handled;
        QStringList seen;
        bool alive = true;
        qint64 waitedMs = 0;
    };
    static void Poll(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state;
};

} // namespace testsupport
