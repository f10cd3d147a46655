/*
 * Hosts the save wizard's pages on a classic QWizard. Pages are numbered as they are added, and
 * the page order comes from savewizard::NextPage, using the family and store that the pages write
 * into the sheet. Each page change calls the new page's OnSetActive. After Finish, Options gathers
 * the choices from the manage-PST and destination pages. A help link, kept near the bottom-left
 * corner on every resize, reports to the parent window as a synchronous event, as the pages' own
 * links do.
 */
#include "wizard/MelkoPropSheet.h"

#include "controls/LinkStatic.h"
#include "frame/DialogUnits.h"
#include "frame/FrameColors.h"
#include "frame/FrameMessages.h"
#include "platform/MessageBox.h"
#include "wizard/DlgSaving2_1.h"
#include "wizard/SavingPage.h"
#include "wizard/DlgSaving3.h"
#include "wizard/SaveWizardRules.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QResizeEvent>

namespace {
constexpr const char* kHelpLinkText = "To know more about this step, please click here.";
// Where the help link sits, from the sheet's left and bottom edges, and its size, in pixels.
constexpr int kHelpLinkX = 20;
constexpr int kHelpLinkFromBottom = 30;
constexpr int kHelpLinkWidth = 280;
constexpr int kHelpLinkHeight = 30;
} // namespace

CMelkoPropSheet::CMelkoPropSheet(const QString& title, QWidget* parent, int startPage)
    : QWizard(parent)
    , m_startPage(startPage)
{
    setObjectName(QStringLiteral("CMelkoPropSheet"));
    setWindowTitle(title);
    setWizardStyle(QWizard::ClassicStyle);
    setFont(CDialogUnits::DialogFont());
    PaintCaptionBlue(this);

    m_helpLink = new CLinkStatic(QString::fromLatin1(kHelpLinkText), this);
    m_helpLink->setObjectName(QStringLiteral("HelpLink%1").arg(kHelpLinkId));
    m_helpLink->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A placeholder geometry; resizeEvent gives the link its real place once the sheet has a size.
    m_helpLink->setGeometry(0, 0, width(), 10);
    connect(m_helpLink, &CLinkStatic::clicked, this, &CMelkoPropSheet::OnHelpLink);

    connect(this, &QWizard::currentIdChanged, this, &CMelkoPropSheet::OnPageChanged);
}

CMelkoPropSheet::~CMelkoPropSheet()
{
    // Detaching each living page keeps QWizard from deleting it with its children, since the pages
    // stay their caller's; the QPointer is null for a page already destroyed.
    for (CSavingPage* page : std::as_const(m_pages))
        if (page)
            page->setParent(nullptr);
}

void CMelkoPropSheet::AddPage(CSavingPage* page)
{
    // Ids follow the order of adding: the first page gets 0 and the fourth 3, matching the
    // savewizard page ids.
    const int id = pageIds().size();
    page->SetSheet(this);
    m_pages.append(page);
    setPage(id, page);
    // The sheet keeps one size, that of its largest page, whichever page it shows.
    m_pageSize = m_pageSize.expandedTo(page->minimumSize());
    // Pages added earlier are widened too: pages of 300x200 and 320x180 pixels both become
    // 320x200.
    for (CSavingPage* added : std::as_const(m_pages))
        if (added)
            added->setMinimumSize(m_pageSize);
    // The start page is set only once a page with that id has been added.
    if (id == m_startPage)
        setStartId(id);
}

int CMelkoPropSheet::DoModal()
{
    return exec() == QDialog::Accepted ? ID_WIZFINISH : IDCANCEL;
}

int CMelkoPropSheet::nextId() const
{
    // From page 1 with family 1 and store 1 (PST) this gives 2, and with any other pair 3; from
    // page 3 it gives -1, so Finish ends the wizard.
    return savewizard::NextPage(currentId(), m_outputFamily, m_store);
}

ExportOptions CMelkoPropSheet::Options() const
{
    ExportOptions options;
    options.outputFamily = m_outputFamily;
    options.store = m_store;
    // qobject_cast yields null when the page is missing or of another type, and the ExportOptions
    // defaults then stay.
    if (const auto* manage = qobject_cast<const CDlgSaving2_1*>(page(savewizard::kManagePstPage))) {
        options.splitOption = manage->m_splitOption;
        options.storeNamePrefix = manage->m_prefix;
    }
    if (const auto* destination = qobject_cast<const CDlgSaving3*>(page(savewizard::kDestinationPage))) {
        options.hierarchyFromTop = destination->m_hierarchyFromTop;
        options.destination = destination->m_destination;
        options.oeParentFolderId = destination->m_oeParentFolderId;
    }
    return options;
}

void CMelkoPropSheet::OnHelpLink()
{
    // Without a parent window nothing is sent.
    if (QWidget* mainWindow = parentWidget()) {
        CFrameMessage message(WM_HELP_LINK, kHelpLinkNumber, 0);
        QCoreApplication::sendEvent(mainWindow, &message);
    }
}

void CMelkoPropSheet::resizeEvent(QResizeEvent* event)
{
    QWizard::resizeEvent(event);
    if (m_helpLink) {
        // For a sheet 400 pixels high, the link spans y 370 to 400; raise keeps it above the
        // wizard's own child widgets.
        m_helpLink->setGeometry(kHelpLinkX, event->size().height() - kHelpLinkFromBottom, kHelpLinkWidth,
                                kHelpLinkHeight);
        m_helpLink->raise();
    }
}

void CMelkoPropSheet::OnPageChanged(int id)
{
    // Pages that are not CSavingPage, and an id with no page, are passed over.
    if (auto* active = qobject_cast<CSavingPage*>(page(id)))
        active->OnSetActive();
}
