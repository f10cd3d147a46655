#pragma once
// @short The program's one top-level window: bars, the four panes in their splitters, commands and close.

#include "frame/FrameState.h"

#include <QMainWindow>

class QSplitter;
class CVantrelFolderView;
class CVantrelOtherItemView;
class CVantrelListView;
class CVantrelMailPreviewView;

class CMainFrame : public QMainWindow
{
    Q_OBJECT
public:
    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    /// Builds the client area: the outer splitter and its two column splitters with the panes.
    void OnCreateClient();

    /// The stop flag: a running listing or export is to stop.
    bool StopFlag() const { return m_state.stop; }
    void SetStopFlag(bool stop) { m_state.stop = stop; }

    CFrameState& State() { return m_state; }
    const CFrameState& State() const { return m_state; }

    CVantrelFolderView* FolderView() const { return m_folderView; }
    CVantrelOtherItemView* OtherItemView() const { return m_otherItemView; }
    CVantrelListView* ListView() const { return m_listView; }
    CVantrelMailPreviewView* MailPreviewView() const { return m_previewView; }

    QSplitter* OuterSplitter() const { return m_outerSplitter; }
    QSplitter* LeftSplitter() const { return m_leftSplitter; }
    QSplitter* RightSplitter() const { return m_rightSplitter; }

private:
    CFrameState m_state;
    QSplitter* m_outerSplitter = nullptr;
    QSplitter* m_leftSplitter = nullptr;
    QSplitter* m_rightSplitter = nullptr;
    CVantrelFolderView* m_folderView = nullptr;
    CVantrelOtherItemView* m_otherItemView = nullptr;
    CVantrelListView* m_listView = nullptr;
    CVantrelMailPreviewView* m_previewView = nullptr;
};
