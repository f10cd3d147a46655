#pragma once
// @short The progress window shown around an export: title image, animation, status lines, Cancel.

#include "export/ExportOutput.h"

#include <QDialog>

class QLabel;
class QMovie;
class QProgressBar;
class QPushButton;

/// Also the status of a running export: the folder, count and subject lines and the bar.
class CDlgProgress : public QDialog, public IExportStatus
{
    Q_OBJECT
public:
    /// `owner` receives the stop message when Cancel is confirmed.
    explicit CDlgProgress(QWidget* owner);
    ~CDlgProgress() override;

    /// The window is meant to be visible; while false, the timer hides it within a second.
    bool m_visible = false;

    QLabel* Line(int index) const { return m_lines[index]; }
    QProgressBar* ProgressBar() const { return m_progress; }
    QPushButton* CancelButton() const { return m_cancel; }
    QMovie* Animation() const { return m_movie; }

    /// Asks "Do you really want to stop current process?" and, on Yes, sends the stop message to
    /// the owner. The window stays either way. Esc comes here too.
    void OnCancel();
    void reject() override;

    // The export's status.
    void SetFolderText(const QString& text) override;
    void SetCountText(const QString& text) override;
    void SetSubjectText(const QString& text) override;
    void SetProgress(int position) override;
    /// Empty lines and an empty bar, before an export starts.
    void ResetStatus();

    static constexpr int kHideTimerMs = 1000;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    QWidget* m_owner;
    QLabel* m_lines[3] = {};
    QProgressBar* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
    QMovie* m_movie = nullptr;
    int m_timerId = 0;
};
