// The Save command's protocol without windows: its steps in order, the requests it refuses or
// defers, and the report that ends an export.
#include "frame/SaveRoad.h"

#include <gtest/gtest.h>

namespace {

class SaveProtocol : public ::testing::Test
{
protected:
    // The two process flags are shared across tests, so each test clears them here; a test that
    // fails midway would otherwise leave a Save or listing marked as running for the next test.
    void TearDown() override { ProcessFlags::listing = ProcessFlags::saving = false; }

    CSaveRoad MakeRoad()
    {
        // The hooks are given in this order: exporter present, folders checked, message box,
        // wizard, panes, progress bar, export, report dialog, close. Each one the road calls
        // appends a line to log, so a test can check the exact order of the road's calls.
        return CSaveRoad(state, CSaveRoad::Hooks{
                                    [this] { return hasExporter; },
                                    [this] { return hasChecked; },
                                    [this](const QString& text) { log << QStringLiteral("message|") + text; },
                                    [this] {
                                        log << QStringLiteral("wizard");
                                        return wizard;
                                    },
                                    [this](bool on) { log << (on ? QStringLiteral("panes on") : QStringLiteral("panes off")); },
                                    [this](bool on) {
                                        log << (on ? QStringLiteral("progress on") : QStringLiteral("progress off"));
                                    },
                                    [this](const ExportOptions& options) {
                                        // Records the state the road set up before calling the
                                        // export, not the state the test started with. So stop,
                                        // the saving flag and the output folder can be checked at
                                        // the moment the export runs.
                                        log << QStringLiteral("export|%1|stop %2|saving %3|%4")
                                                   .arg(options.destination)
                                                   .arg(state.stop)
                                                   .arg(ProcessFlags::saving)
                                                   .arg(state.outputFolder);
                                        // Lets a test act while the export is running, such as
                                        // setting stop or asking to close, before the summary is
                                        // returned.
                                        if (duringExport)
                                            duringExport();
                                        return summary;
                                    },
                                    [this](CSaveRoad::Report report) { log << QStringLiteral("dialog|%1").arg(int(report)); },
                                    [this] { log << QStringLiteral("close"); },
                                });
    }

    CFrameState state;
    QStringList log;
    bool hasExporter = true;
    bool hasChecked = true;
    // The default wizard answer has destination "/out" and all other fields zeroed; resetting it
    // stands for a cancelled wizard.
    std::optional<ExportOptions> wizard = ExportOptions{0, 0, 0, QStringLiteral("/out"), 0, 0, QString()};
    ExportSummary summary;
    std::function<void()> duringExport;
};

} // namespace

TEST_F(SaveProtocol, RefusedAndDeferredRequests)
{
    state.savedPstFiles = {QStringLiteral("A.PST")};
    state.pstStoreNames = {QStringLiteral("A")};
    hasExporter = false;
    // With no exporter, the road returns before calling any hook.
    MakeRoad().OnSaveSelectedFolders();
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(state.savedPstFiles.size(), 1); // without an exporter nothing at all changes

    // During an export a second Save only empties the lists.
    hasExporter = true;
    ProcessFlags::saving = true;
    // The deferred lists are cleared even though no hook is called and the stop flag stays unset.
    MakeRoad().OnSaveSelectedFolders();
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(state.savedPstFiles.isEmpty() && state.pstStoreNames.isEmpty());
    // A Save refused during an export must not stop that export.
    EXPECT_FALSE(state.stop);
    ProcessFlags::saving = false;

    hasChecked = false;
    MakeRoad().OnSaveSelectedFolders();
    // With nothing checked, the road shows only this message and never opens the wizard.
    EXPECT_EQ(log, QStringList{QStringLiteral("message|Please select folder(s) to save")});
    EXPECT_FALSE(state.stop);

    // During a listing: the listing is stopped and runs Save again when it ends.
    log.clear();
    hasChecked = true;
    ProcessFlags::listing = true;
    MakeRoad().OnSaveSelectedFolders();
    EXPECT_TRUE(log.isEmpty());
    // Setting stop is what ends the listing; saveDeferred records that the Save must run again
    // afterwards.
    EXPECT_TRUE(state.stop);
    EXPECT_TRUE(state.saveDeferred);
    ProcessFlags::listing = false;

    // A cancelled wizard: nothing exported, the panes never touched, the stop flag left set.
    wizard.reset();
    MakeRoad().OnSaveSelectedFolders();
    // This run clears saveDeferred on entry, so the earlier deferral is not repeated. The stop
    // flag set for the listing stays set because the road returns before preparing an export.
    EXPECT_EQ(log, QStringList{QStringLiteral("wizard")});
    EXPECT_FALSE(state.saveDeferred);
    EXPECT_TRUE(state.stop);
}

TEST_F(SaveProtocol, AnExportRunsWithThePanesDisabledAndThenReports)
{
    // stop is set beforehand so the logged "stop 0" shows that the road clears it before the
    // export starts.
    state.stop = true;
    MakeRoad().OnSaveSelectedFolders();
    // The panes are re-enabled only after the report dialog, so the user cannot act on the panes
    // while the report is still pending.
    EXPECT_EQ(log, (QStringList{QStringLiteral("wizard"), QStringLiteral("panes off"), QStringLiteral("progress on"),
                                QStringLiteral("export|/out|stop 0|saving 1|/out"), QStringLiteral("progress off"),
                                QStringLiteral("dialog|%1").arg(int(CSaveRoad::Report::EmlFiles)),
                                QStringLiteral("panes on")}));
    EXPECT_FALSE(ProcessFlags::saving);
    EXPECT_FALSE(state.stop);
}

TEST_F(SaveProtocol, ReportOfEachEnding)
{
    struct Case {
        bool stopped;
        SaveOutput output;
        ExportResult result;
        CSaveRoad::Report report;
    };
    // A stop, or a Cancelled result, gives Aborted even when the result is Done or Failed. Only an
    // unstopped Failed gives Failed, and only an unstopped Done gives the report for its output
    // kind.
    const Case cases[] = {
        {false, SaveOutput::Pst, ExportResult::Done, CSaveRoad::Report::PstFiles},
        {false, SaveOutput::Msg, ExportResult::Done, CSaveRoad::Report::MsgFiles},
        {false, SaveOutput::OeStore, ExportResult::Done, CSaveRoad::Report::OeStore},
        {false, SaveOutput::Eml, ExportResult::Done, CSaveRoad::Report::EmlFiles},
        {true, SaveOutput::Eml, ExportResult::Done, CSaveRoad::Report::Aborted},
        {true, SaveOutput::Pst, ExportResult::Failed, CSaveRoad::Report::Aborted},
        {false, SaveOutput::Msg, ExportResult::Cancelled, CSaveRoad::Report::Aborted},
        {false, SaveOutput::Pst, ExportResult::Failed, CSaveRoad::Report::Failed},
        {false, SaveOutput::OeStore, ExportResult::Failed, CSaveRoad::Report::Failed},
    };
    for (const Case& c : cases) {
        ExportSummary s;
        s.result = c.result;
        // Streaming the output kind and the stop flag names the failing case in the test output.
        EXPECT_EQ(CSaveRoad::DecideReport(c.stopped, c.output, s), c.report) << int(c.output) << c.stopped;
    }

    ExportSummary failed;
    failed.result = ExportResult::Failed;
    failed.written = 3;
    failed.unwritten = 2;
    failed.failure = QStringLiteral("The engine did not accept an item.");
    EXPECT_EQ(CSaveRoad::FailedText(failed), QStringLiteral("Saving failed: The engine did not accept an item.\n"
                                                            "3 item(s) have been saved.\n2 item(s) could not be saved."));
    failed.damaged = 1;
    failed.unwritten = 0;
    failed.written = 0;
    // With an empty failure text, the generic reason "The data could not be saved." takes its
    // place. The damaged count adds its own line, the unwritten line is left out at 0, and the
    // saved line stays even at 0.
    failed.failure.clear();
    EXPECT_EQ(CSaveRoad::FailedText(failed),
              QStringLiteral("Saving failed: The data could not be saved.\n0 item(s) have been saved.\n"
                             "1 item(s) could not be read from the store."));
    // A default summary produces only the headline with no count lines.
    EXPECT_EQ(CSaveRoad::AbortedText(ExportSummary()), QStringLiteral("Saving process aborted by user."));
    // AbortedText uses the same count lines as FailedText, under its own headline.
    EXPECT_EQ(CSaveRoad::AbortedText(failed), QStringLiteral("Saving process aborted by user.\n0 item(s) have been "
                                                             "saved.\n1 item(s) could not be read from the store."));
    ExportSummary stopped;
    stopped.result = ExportResult::Cancelled;
    stopped.written = 4;
    stopped.unwritten = 6;
    // A Cancelled summary words the same count as "were not saved", unlike the Failed wording.
    EXPECT_EQ(CSaveRoad::AbortedText(stopped),
              QStringLiteral("Saving process aborted by user.\n4 item(s) have been saved.\n6 item(s) were not saved."));

    // Through the road: a stop during the export, and the Outlook Express store's text.
    duringExport = [this] { state.stop = true; };
    MakeRoad().OnSaveSelectedFolders();
    EXPECT_EQ(log.at(log.size() - 2), QStringLiteral("message|Saving process aborted by user."));
    log.clear();
    duringExport = nullptr;
    // With store set to 1, the test expects the Outlook Express text, shown as a message and not
    // through the report dialog.
    wizard->store = 1;
    MakeRoad().OnSaveSelectedFolders();
    EXPECT_EQ(log.at(log.size() - 2),
              QStringLiteral("message|Data has been saved in Outlook Express. Open the destination Outlook Express "
                             "folder to see the recovered items."));
    log.clear();
    summary = failed;
    MakeRoad().OnSaveSelectedFolders();
    // A failed summary is shown through the message hook with the full FailedText.
    EXPECT_EQ(log.at(log.size() - 2), QStringLiteral("message|") + CSaveRoad::FailedText(failed));
}

// A close confirmed during the export closes the frame once the export has unwound, with no report.
TEST_F(SaveProtocol, CloseDuringTheExportWaitsForItsEnd)
{
    duringExport = [this] {
        // Close returns Deferred while the export runs, and the road must close once the export
        // has returned.
        ASSERT_EQ(state.Close(true), CloseStep::Deferred);
    };
    MakeRoad().OnSaveSelectedFolders();
    // mid(4) skips the wizard, panes off, progress on and export lines. What follows has no report
    // line, and the panes come back on before the close.
    EXPECT_EQ(log.mid(4), (QStringList{QStringLiteral("progress off"), QStringLiteral("panes on"),
                                       QStringLiteral("close")}));
    EXPECT_FALSE(ProcessFlags::saving);
}

// A failed or stopped export names each item it lost with its reason, after its counts; a long
// list keeps a screenful of lines and says how many more items were lost.
TEST_F(SaveProtocol, TheReportNamesEveryLostItemAndCutsALongList)
{
    ExportSummary failed;
    failed.result = ExportResult::Failed;
    failed.written = 1;
    failed.unwritten = 3;
    failed.failure = QStringLiteral("The message \"Big text body\" could not be saved: no space.");
    failed.lost.AddItem(QStringLiteral("Big text body"), QStringLiteral("no space."));
    // An item with an empty name is listed as "A message without a subject".
    failed.lost.AddItem(QString(), QStringLiteral("no space."));
    // The second argument is the count of items the line stands for. It is used for the "more
    // item(s)" total when the line is cut from the list.
    failed.lost.AddLine(QStringLiteral("1 message(s) of the folder Inbox\\: the export ended before they were saved."), 1);
    // The lost-item list follows the counts after a blank line and a heading, and the same list
    // ends both the failed and the aborted text.
    const QString list = QStringLiteral("\n\nNot saved, or saved damaged:\n\"Big text body\": no space.\nA message without "
                                        "a subject: no space.\n1 message(s) of the folder Inbox\\: the export ended "
                                        "before they were saved.");
    EXPECT_EQ(CSaveRoad::FailedText(failed),
              QStringLiteral("Saving failed: The message \"Big text body\" could not be saved: no space.\n1 item(s) have "
                             "been saved.\n3 item(s) could not be saved.")
                  + list);
    failed.result = ExportResult::Cancelled;
    EXPECT_EQ(CSaveRoad::AbortedText(failed),
              QStringLiteral("Saving process aborted by user.\n1 item(s) have been saved.\n3 item(s) were not saved.")
                  + list);

    // Past a screenful, the items of the lines left out are counted; a long name is cut, whole
    // characters kept.
    ExportSummary many;
    many.result = ExportResult::Failed;
    // The emoji is a surrogate pair that starts at code unit kNameChars - 1. Cutting at kNameChars
    // units would split it, so the whole emoji is dropped and an ellipsis takes its place.
    const QString longName = QString(CLostItems::kNameChars - 1, QLatin1Char('n')) + QString::fromUtf8("\U0001F600") + QStringLiteral("tail");
    // This adds kListed + 3 item lines and one folder line, so kListed + 4 entries are offered and
    // only kListed are kept.
    for (int i = 0; i < CLostItems::kListed + 3; ++i)
        many.lost.AddItem(i == 0 ? longName : QStringLiteral("item %1").arg(i), QStringLiteral("lost."));
    many.lost.AddLine(QStringLiteral("40 message(s) of the folder F\\: the export ended before they were saved."), 40);
    // The three dropped items (1 each) plus the dropped folder line (40) give the 43 more items in
    // the closing line.
    many.unwritten = CLostItems::kListed + 43;
    EXPECT_EQ(many.lost.Lines().size(), CLostItems::kListed);
    EXPECT_EQ(many.lost.Lines().first(),
              u'"' + QString(CLostItems::kNameChars - 1, QLatin1Char('n')) + QChar(0x2026) + QStringLiteral("\": lost."));
    EXPECT_EQ(many.lost.Lines().last(), QStringLiteral("\"item %1\": lost.").arg(CLostItems::kListed - 1));
    EXPECT_TRUE(CSaveRoad::FailedText(many).endsWith(
        QStringLiteral("\"item %1\": lost.\n... and 43 more item(s).").arg(CLostItems::kListed - 1)))
        << CSaveRoad::FailedText(many).toStdString();
}
