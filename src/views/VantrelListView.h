#pragma once
// @short The message list pane: caption bar, a two-button toolbar, the busy animation and the report control.

#include <QIcon>
#include <QWidget>
#include <functional>

class CDetailGrid;
class CListReportCtrl;
class CPaneCaption;
class QAction;
class QLabel;
class QMovie;

class CVantrelListView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kBusyAnimationId = 500;

    explicit CVantrelListView(QWidget* parent = nullptr);
    ~CVantrelListView() override;

    /// Caption of a folder about to be listed; resets the row count, shows the list, hides the card grid.
    void SetCaption(const QString& text, const QIcon& icon, bool calendar, int image);
    /// The caption with the number of rows once the walk has ended; returns that number.
    int UpdateCaptionCount(const QIcon& icon);
    /// Shows the busy animation beside the toolbar while a listing runs.
    void SetBusy(bool on);

    /// What a selected row passes to the frame before the path goes out: From, Subject, kind, date text.
    using ItemHeaderHandler =
        std::function<void(const QString& from, const QString& subject, int kind, const QString& date)>;
    void SetItemHeaderHandler(ItemHeaderHandler handler) { m_showItemHeader = std::move(handler); }

    CListReportCtrl* ReportCtrl() const { return m_pReport; }
    CDetailGrid* DetailGrid() const { return m_pGrid; }
    CPaneCaption* Caption() const { return m_pCaption; }
    QWidget* ListToolBar() const { return m_pToolBar; }
    QAction* ReportAction() const { return m_pReportAction; }
    QAction* StopAction() const { return m_pStopAction; }
    QLabel* BusyAnimation() const { return m_pAnimation; }

    bool IsBusy() const { return m_bBusy; }
    bool IsCalendar() const { return m_bCalendar; }
    int RowCount() const { return m_nRowCount; }
    QString CaptionText() const { return m_strCaption; }

    /// The row-selection rule: a current row other than the last one passed on goes to the frame.
    void OnItemChanged();
    /// Writes the list as an HTML report into a folder the user picks and opens it.
    void OnSaveListReport();
    void OnStop();
    void OnToggleCalendar();

protected:
    /// The folder for the report, ending with a separator; empty when nothing usable was picked.
    virtual QString AskReportFolder();
    /// Opens the written report the way the desktop opens .html files, without waiting; when no
    /// program opens it, says so, naming the file.
    virtual void OpenReport(const QString& path);
    /// Tells the user something about the report (a refused folder, a report nothing opened).
    virtual void ShowReportMessage(const QString& text);

    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceBusyAndCaption();
    /// Enables the two commands from the state at once (a listing never leaves time for idle updates).
    void UpdateCommandStates();

    CPaneCaption* m_pCaption;
    CListReportCtrl* m_pReport;
    QLabel* m_pAnimation;
    QMovie* m_pMovie;
    quint64 m_nLastRowId = 0;
    QString m_strCaption;
    bool m_bBusy = false;
    bool m_bCalendar = false;
    int m_nRowCount = 0;
    CDetailGrid* m_pGrid;
    QWidget* m_pToolBar;
    QAction* m_pReportAction;
    QAction* m_pStopAction;
    ItemHeaderHandler m_showItemHeader;
};
