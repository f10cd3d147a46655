#include "frame/MainFrame.h"

#include "views/VantrelFolderView.h"
#include "views/VantrelListView.h"
#include "views/VantrelMailPreviewView.h"
#include "views/VantrelOtherItemView.h"

#include <QSplitter>

CMainFrame::CMainFrame(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Tabrix EML Viewer - Version 10.09.01"));
    OnCreateClient();
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::OnCreateClient()
{
    m_outerSplitter = new QSplitter(Qt::Horizontal, this);
    m_leftSplitter = new QSplitter(Qt::Vertical, m_outerSplitter);
    m_folderView = new CVantrelFolderView(m_leftSplitter);
    m_otherItemView = new CVantrelOtherItemView(m_leftSplitter);
    m_rightSplitter = new QSplitter(Qt::Vertical, m_outerSplitter);
    m_listView = new CVantrelListView(m_rightSplitter);
    m_previewView = new CVantrelMailPreviewView(m_rightSplitter);
    setCentralWidget(m_outerSplitter);
}
