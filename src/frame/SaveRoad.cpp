/*
 * Runs the Save command as a fixed protocol over the frame's state and a set of hooks. It checks
 * for an exporter and a checked folder, and defers itself while a listing runs. It then runs the
 * wizard, runs the export with the panes disabled and the progress shown, and reports how it
 * ended. ProcessFlags::saving is set around the export, so a second Save returns early. The static
 * helpers choose the report and build its texts from an ExportSummary, apart from any window.
 */
#include "frame/SaveRoad.h"

#include <utility>

CSaveRoad::CSaveRoad(CFrameState& state, Hooks hooks)
    : m_state(state)
    , m_hooks(std::move(hooks))
{
}

void CSaveRoad::OnSaveSelectedFolders()
{
    // The hook is tested for being set before it is called. Without an exporter, nothing is
    // touched, not even the PST lists.
    if (!m_hooks.hasExporter || !m_hooks.hasExporter())
        return;
    // A save during an export only forgets the files reported so far.
    m_state.savedPstFiles.clear();
    m_state.pstStoreNames.clear();
    // A Save during a running save ends here, after the lists are cleared.
    if (ProcessFlags::saving)
        return;
    if (!m_hooks.hasCheckedFolder()) {
        m_hooks.showMessage(QString::fromLatin1(kNoCheckedFolder));
        return;
    }
    // The stop is raised before the listing check so that a running listing unwinds. saveDeferred
    // then makes it run Save again.
    m_state.stop = true;
    if (ProcessFlags::listing) {
        // The running listing stops and runs Save again once it has unwound.
        m_state.saveDeferred = true;
        return;
    }
    m_state.saveDeferred = false;

    const std::optional<ExportOptions> options = m_hooks.runWizard();
    if (!options)
        return;

    m_hooks.enablePanes(false);
    ProcessFlags::saving = true;

    m_hooks.showProgress(true);
    // The stop is cleared only after the wizard, so the stop raised to end a listing does not
    // count against this export.
    m_state.stop = false;
    m_state.outputFolder = options->destination;
    const ExportSummary summary = m_hooks.exportStore(*options);
    m_hooks.showProgress(false);

    // A close confirmed meanwhile ends the program: the export has stopped and nothing more is asked.
    if (!m_state.closeDeferred)
        ShowReport(OutputOf(*options), summary);

    // Flags and panes are restored whether or not a report was shown, and before closeFrame.
    ProcessFlags::saving = false;
    m_hooks.enablePanes(true);
    m_state.stop = false;
    if (m_state.closeDeferred && m_hooks.closeFrame)
        m_hooks.closeFrame();
}

CSaveRoad::Report CSaveRoad::DecideReport(bool stopped, SaveOutput output, const ExportSummary& summary)
{
    // The stop is checked first, so a stopped export reports Aborted even when the summary says it
    // succeeded.
    if (stopped || summary.result == ExportResult::Cancelled)
        return Report::Aborted;
    if (summary.result == ExportResult::Failed)
        return Report::Failed;
    switch (output) {
    case SaveOutput::Pst:
        return Report::PstFiles;
    case SaveOutput::Msg:
        return Report::MsgFiles;
    case SaveOutput::OeStore:
        return Report::OeStore;
    case SaveOutput::Eml:
        break;
    }
    // Eml, and any value the switch does not name, gives EmlFiles.
    return Report::EmlFiles;
}

namespace {
// After a stop, the items not written include those the export never reached.
QString Counts(const ExportSummary& summary, bool stopped = false)
{
    QString text = QStringLiteral("%1 item(s) have been saved.").arg(summary.written);
    if (summary.damaged > 0)
        text += QStringLiteral("\n%1 item(s) could not be read from the store.").arg(summary.damaged);
    // For example, written 10 and unwritten 3 after a stop give "10 item(s) have been saved." then
    // "3 item(s) were not saved."
    if (summary.unwritten > 0)
        text += (stopped ? QStringLiteral("\n%1 item(s) were not saved.")
                         : QStringLiteral("\n%1 item(s) could not be saved."))
                    .arg(summary.unwritten);
    return text;
}
} // namespace

QString CSaveRoad::FailedText(const ExportSummary& summary)
{
    const QString what = summary.failure.isEmpty() ? QStringLiteral("The data could not be saved.") : summary.failure;
    return QStringLiteral("Saving failed: %1\n%2").arg(what, Counts(summary)) + LostText(summary);
}

QString CSaveRoad::AbortedText(const ExportSummary& summary)
{
    // With nothing lost, the aborted text stands alone, without counts.
    if (summary.Lost() == 0)
        return QString::fromLatin1(kAborted);
    return QString::fromLatin1(kAborted) + QLatin1Char('\n') + Counts(summary, true) + LostText(summary);
}

QString CSaveRoad::LostText(const ExportSummary& summary)
{
    if (summary.lost.IsEmpty())
        return QString();
    return QStringLiteral("\n\nNot saved, or saved damaged:\n") + summary.lost.Text();
}

void CSaveRoad::ShowReport(SaveOutput output, const ExportSummary& summary)
{
    // The stop flag at report time decides Aborted; it is raised when the user stops during the
    // export.
    const Report report = DecideReport(m_state.stop, output, summary);
    switch (report) {
    case Report::Aborted:
        m_hooks.showMessage(AbortedText(summary));
        return;
    case Report::Failed:
        m_hooks.showMessage(FailedText(summary));
        return;
    case Report::OeStore:
        m_hooks.showMessage(QString::fromLatin1(kSavedInOutlookExpress));
        return;
    case Report::PstFiles:
    case Report::MsgFiles:
    case Report::EmlFiles:
        // The three file outputs share one dialog, which is told by `report` what was saved.
        m_hooks.showSavedFiles(report);
        return;
    }
}
