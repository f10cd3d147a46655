// Export output: a store message into an EML file, and that file out by the chosen road.
#include "export/StoreExporter.h"

#include "controls/RichText.h"
#include "export/EmlComposer.h"
#include "export/WorkFolders.h"
#include "mail/AddressComposing.h"
#include "mail/MessageReading.h"
#include "platform/FileNames.h"
#include "platform/Guid.h"
#include "platform/KeepAlive.h"
#include "platform/MessageBox.h"
#include "platform/WholeFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <unistd.h>

namespace {


const QString kItemHeaderFile = QStringLiteral("11comtextjj.t");
const QString kEngineEmlFile = QStringLiteral("EmlFile.Eml");

// A small file written again for every item, as the item header file is: over the file before, in
// place. Neither emptied (ext4 writes a file emptied and written again to the disk as it is closed,
// which would cost every item a flush) nor removed and made anew (which costs the file system a new
// inode for every item). Should anything but a file of ours stand under the name, a new file takes
// its place.
bool WriteSmallFile(const QString& path, const QByteArray& bytes, QString* failure)
{
    if (WriteWholeFile(path, bytes, nullptr, CFileWriter::Mode::Overwrite))
        return true;
    ::unlink(QFile::encodeName(path).constData());
    return WriteWholeFile(path, bytes, failure, CFileWriter::Mode::New);
}

QByteArray Utf16Le(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// A text body file (UTF-16 little-endian, or the store's 8-bit text) written again as UTF-8 beside
// it; empty, with `failure` saying why, when it cannot be read or written whole.
QString Utf8Copy(const QString& folder, const QString& textFile, bool utf16, QString* failure)
{
    const std::optional<QByteArray> bytes = ReadWholeFile(textFile, failure);
    if (!bytes)
        return QString();
    const QString text = utf16
        ? QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes->constData()), bytes->size() / 2)
        : FromStoreAnsi(*bytes);
    const QString path = folder + NewGuidString() + QLatin1String(".txt");
    return WriteWholeFile(path, text.toUtf8(), failure) ? path : QString();
}

// What one item can add to a PST at most, from the bytes handed over for it: its text doubles as
// UTF-16, and every property, recipient and attachment takes a block and index entries of its own.
qint64 ItemGrowthBound(qint64 handedBytes)
{
    return 4 * handedBytes + 256 * 1024;
}

qint64 SplitThreshold(int option)
{
    switch (option) {
    case 1: return 0x40000000LL;
    case 2: return 0x60000000LL;
    case 3: return 0x80000000LL;
    case 4: return 0xA0000000LL;
    case 5: return 0xC0000000LL;
    case 6: return 0xE0000000LL;
    default: return -1;
    }
}

// The time a message without a Date of its own is dated by: when it was sent, else when it arrived.
qint64 MessageDate(const MessageHeaderFields& fields)
{
    return fields.submitTime != 0 ? fields.submitTime : fields.itemHeader.deliveryTime;
}

} // namespace

QString IOutlookEngine::ItemHeaderFolder()
{
    return GetModuleTempFolder();
}

QString ItemHeaderInfo::Format() const
{
    return kindWord + QLatin1String("\r\n") + (rtfBodyPath.isEmpty() ? QStringLiteral("NO") : rtfBodyPath)
           + QLatin1String("\r\n") + QString::number(deliveryTime) + QLatin1String("\r\n")
           + (messageClass.isEmpty() ? QStringLiteral("IPM.Note") : messageClass) + QLatin1String("\r\n")
           + QString::number(messageFlags) + QLatin1String("\r\n") + itemText;
}

CRichText* CStoreExporter::RichText()
{
    if (m_richText)
        return m_richText;
    if (!m_ownRichText)
        m_ownRichText = std::make_unique<CRichText>();
    return m_ownRichText.get();
}

void CStoreExporter::InstallMessageBuilders()
{
    if (!m_buildEmbeddedEml)
        m_buildEmbeddedEml = [this](CPropList& list, CSubnodeTable& table) { return BuildEml(list, table, false); };
}

QString CStoreExporter::ConvertMessage(quint64 nid, quint64 bidData, quint64 bidSub)
{
    Q_UNUSED(nid);
    InstallMessageBuilders();
    // Only the export's own sub-folder is emptied, and kept, so that it stays private; a configured
    // work folder is never wiped.
    if (m_exportWorkActive)
        EmptyFolderTree(m_workFolder);
    GetWorkFolder();

    m_itemHeader = ItemHeaderInfo();
    CSubnodeTable table;
    if (bidSub)
        ReadSubnodeBlock(qint64(bidSub), table);
    CPropList list;
    ReadNodeProperties(qint64(bidData), list, &table, nullptr);

    m_itemFault.clear();
    const QString eml = BuildEml(list, table, true);
    if (!IsExportMode())
        ShowConvertedMessage(eml);
    FormatItemText(list);
    if (!IsExportMode())
        ShowConvertedItemText();
    NoteItemFault(list.ReadFailure());
    list.Clear();
    return eml;
}

QString CStoreExporter::BuildEml(CPropList& list, CSubnodeTable& table, bool topLevel)
{
    const QString work = GetWorkFolder();
    MessageHeaderFields fields;
    ReadMessageHeader(list, fields);
    AttachmentArrays attachments;
    ExtractAttachments(&table, attachments);

    if (topLevel) {
        m_currentTo = fields.to;
        m_currentRtfBody.clear();
        m_itemHeader.deliveryTime = fields.itemHeader.deliveryTime;
        m_itemHeader.messageClass = fields.itemHeader.messageClass;
        m_itemHeader.messageFlags = fields.itemHeader.messageFlags;
        m_itemHeader.subject = fields.itemHeader.subject;
        m_itemHeader.from = fields.from;
    }

    QString body;
    quint8 plain = 0;
    quint8 utf8 = 0;
    QByteArray charset;
    QString fault;
    const auto useRtf = [&] {
        if (fields.rtfBodyFile.isEmpty())
            return false;
        // An RTF body goes into the message as its text; the engine still gets the RTF file.
        const QString rtf = ReadWholeTextFile(fields.rtfBodyFile, &fault);
        if (!fault.isEmpty())
            return false;
        CRichText* rich = RichText();
        rich->SetTextRTF(rtf);
        const QString path = work + NewGuidString() + QLatin1String(".txt");
        if (!WriteWholeFile(path, rich->GetText().toUtf8(), &fault))
            return false;
        body = path;
        plain = 1;
        utf8 = 1;
        if (topLevel) {
            m_currentRtfBody = fields.rtfBodyFile;
            m_itemHeader.rtfBodyPath = fields.rtfBodyFile;
        }
        return true;
    };
    const auto useText = [&] {
        if (fields.textBodyFile.isEmpty())
            return false;
        plain = 1;
        // Both forms are labelled utf-8, so both are converted: 8-bit text is the store's code page.
        body = Utf8Copy(work, fields.textBodyFile, fields.textBodyIsUtf16, &fault);
        if (body.isEmpty())
            return false;
        utf8 = 1;
        return true;
    };
    const auto useHtml = [&] {
        if (fields.htmlBodyFile.isEmpty())
            return false;
        body = fields.htmlBodyFile;
        if (fields.htmlBodyIsUtf16 || fields.htmlBodyIsAnsi) {
            // A body stored as a string goes out as UTF-8, labelled so, like the text body.
            body = Utf8Copy(work, fields.htmlBodyFile, fields.htmlBodyIsUtf16, &fault);
            utf8 = 1;
        } else {
            charset = fields.htmlBodyCharset;
        }
        return !body.isEmpty();
    };
    if (useHtml())
        ;
    else if (topLevel ? (useRtf() || useText()) : (useText() || useRtf()))
        ;
    else {
        // No body at all: a few blanks, so that the message still has its body part.
        body = work + NewGuidString() + QLatin1String(".txt");
        if (!WriteWholeFile(body, QByteArray("\t\t\t\t   "), &fault))
            body.clear();
    }
    // A body that could not be written or read whole is not stood in for by another: the message
    // is not made at all.
    NoteItemFault(fault);
    NoteItemFault(list.ReadFailure());
    if (!m_itemFault.isEmpty() || body.isEmpty())
        return QString();

    // The recipient table names each recipient with an address; the display texts only by name.
    const QList<store::StoreRecipient> recipients = m_reader.ReadRecipients(table);
    const auto recipientText = [&](int type, const QString& display) {
        QList<mailobjects::AddressEntry> entries;
        for (const store::StoreRecipient& r : recipients)
            if (r.type == type)
                entries.append({r.name, r.address});
        const QString text = mailobjects::JoinAddressEntries(entries);
        return text.isEmpty() ? display : text;
    };
    const QString eml =
        ComposeMimeFile(work, body, attachments.mimeTypes, attachments.fileNames, attachments.contentIds,
                        attachments.filePaths, fields.deliveryTimeText, recipientText(1, fields.to), fields.from,
                        fields.subject, fields.transportHeaders, plain, utf8, 0, MessageDate(fields),
                        recipientText(2, fields.cc), recipientText(3, fields.bcc), charset, &fault);
    if (eml.isEmpty())
        NoteItemFault(fault);
    return eml;
}

bool CStoreExporter::ExportItemViaEngine(const QString& emlPath)
{
    // The item before has its answer first: the engine has then read its header file.
    SettleEngineItem();
    if (m_stopExport)
        return false;
    // A split is decided on the store with the item before in it, and made only for an item to go
    // into the new store.
    if (m_storeOutput != 0 && m_splitOption != 0) {
        CheckSplitPst();
        if (m_stopExport)
            return false;
    }
    const QString work = GetWorkFolder();
    const QString engineEml = work + kEngineEmlFile;
    // The message is composed for the engine alone: within the work folder it takes the engine's
    // name (over the one before, should it be left) rather than being copied.
    if (::rename(QFile::encodeName(emlPath).constData(), QFile::encodeName(engineEml).constData()) != 0) {
        QFile::remove(engineEml);
        QString failure;
        if (!CopyFileWhole(emlPath, engineEml, &failure)) {
            // The engine would read nothing, or the message before this one.
            NoteItemNotSaved(failure);
            StopForEngine(QString());
            return true;
        }
    }

    // Without its header file the engine would write the item without its fields. The engine's
    // private folder is made once per run of the engine, and again should it have gone meanwhile.
    const QByteArray header = Utf16Le(m_itemHeader.Format());
    QString tempFolder;
    QString headerFailure;
    bool headerWritten = false;
    for (int attempt = 0; attempt < 2 && !headerWritten; ++attempt) {
        if (attempt > 0 || m_itemHeaderFolder.isEmpty())
            m_itemHeaderFolder = OutlookEngine()->ItemHeaderFolder();
        tempFolder = m_itemHeaderFolder;
        if (tempFolder.isEmpty())
            break;
        headerWritten = WriteSmallFile(tempFolder + kItemHeaderFile, header, &headerFailure);
    }
    if (!headerWritten) {
        if (tempFolder.isEmpty())
            NoteItemUnwritten(m_itemHeader.subject,
                              QStringLiteral("its item header file could not be written: the program's private "
                                             "temporary folder is not available."),
                              QStringLiteral("The item header file could not be written: the program's private "
                                             "temporary folder is not available."));
        else
            NoteItemNotSaved(headerFailure);
        StopForEngine(QString());
        return true;
    }

    const QString msgTarget = m_storeOutput != 0
                                  ? QString()
                                  : m_destination + m_relativeFolderPath + QStringLiteral("%1.msg").arg(m_messageCounter);
    // A file that stands under the target's name (an earlier export's, the user's) is not this
    // item's: the engine replaces it once the item is whole, and it stays when the item is lost.
    m_postedTargetBefore = msgTarget.isEmpty() ? SFileIdentity() : IdentityOf(QFile::encodeName(msgTarget));
    m_postedSubject = m_itemHeader.subject;
    m_postedDamaged = m_itemDamaged;
    m_postedTarget = msgTarget;
    if (!OutlookEngine()->PostItem(work, msgTarget)) {
        // The engine is gone or refused: the item it took before is settled first, by its file.
        SettleEngineItemByFile();
        NoteEngineLosses();
        // Every later item would be lost the same way: the export ends here.
        NoteItemUnwritten(m_postedSubject, QStringLiteral("the engine did not take it."),
                          QStringLiteral("The engine did not take an item (\"%1\").").arg(m_postedSubject));
        StopForEngine(QString());
        return true;
    }
    m_enginePosted = true;
    if (m_storeOutput != 0 && SplitSize() >= 0) {
        const QString rtf = m_itemHeader.rtfBodyPath;
        m_unreportedGrowth.append(ItemGrowthBound(QFileInfo(engineEml).size() + header.size()
                                                  + (rtf.isEmpty() ? 0 : QFileInfo(rtf).size())));
    }
    // The next item is prepared in the other work folder while the engine takes this one.
    if (!m_engineItemFolders[0].isEmpty()) {
        m_engineItemFolder ^= 1;
        m_workFolder = m_engineItemFolders[m_engineItemFolder];
    }
    return true;
}

void CStoreExporter::SettleEngineItem()
{
    if (!std::exchange(m_enginePosted, false))
        return;
    const bool taken = OutlookEngine()->TakeItemAnswer();
    // Without an answer, what became of the item before is seen from its file.
    if (!taken)
        SettleEngineItemByFile();
    // The answer also tells whether the item before this one was written after all.
    NoteEngineLosses();
    if (!taken) {
        // A gone engine may have finished the item's file without answering for it.
        if (m_storeOutput == 0 && NewFileStandsAt(QFile::encodeName(m_postedTarget), m_postedTargetBefore))
            NoteItemWritten(m_postedDamaged, m_postedSubject);
        else
            NoteItemUnwritten(m_postedSubject, QStringLiteral("the engine did not take it."),
                              QStringLiteral("The engine did not take an item (\"%1\").").arg(m_postedSubject));
        // Every later item would be lost the same way: the export ends here.
        StopForEngine(QStringLiteral("The engine stopped answering."));
        return;
    }
    // Counted as written now; the engine's next answer says if it could not be written after all.
    m_engineItemCount = m_postedDamaged ? EngineItemCount::Damaged : EngineItemCount::Written;
    m_engineItemSubject = m_postedSubject;
    m_engineItemTarget = m_postedTarget;
    m_engineItemTargetBefore = m_postedTargetBefore;
    NoteItemWritten(m_postedDamaged, m_postedSubject);
    ++m_storeItems;
}

QString CStoreExporter::PstDestinationProblem(const QString& destination)
{
    const QFileInfo folder(QDir::cleanPath(destination));
    if (!folder.isAbsolute())
        return QStringLiteral("The PST file could not be written to %1: it is not a full folder path.").arg(destination);
    if (!folder.exists())
        return QStringLiteral("The PST file could not be written to %1: the folder does not exist.").arg(destination);
    if (!folder.isDir())
        return QStringLiteral("The PST file could not be written to %1: it is not a folder.").arg(destination);
    if (::access(EncodeFileName(destination).constData(), W_OK | X_OK) != 0)
        return QStringLiteral("The PST file could not be written to %1: the folder cannot be written to.").arg(destination);
    return QString();
}

qint64 CStoreExporter::SplitSize() const
{
    const qint64 threshold = SplitThreshold(m_splitOption);
    return threshold >= 0 && m_splitSize >= 0 ? m_splitSize : threshold;
}

void CStoreExporter::NoteEngineStoreStarted()
{
    m_storeItems = 0;
    m_writtenBeforeStore = m_summary.written;
    m_reportedStoreSize = 0;
    m_unreportedGrowth.clear();
}

bool CStoreExporter::CloseEngineOutput()
{
    // A PST that holds no item of an export that failed or was stopped is nobody's output: it is
    // given up unnamed rather than finished, so that nothing a user would take for the export
    // stands under the store's name.
    const bool endedShort = m_stopExport || m_exportResult != ExportResult::Done || m_summary.Lost() > 0
                            || !m_summary.failure.isEmpty();
    if (m_storeOutput != 0 && m_storeItems == 0 && endedShort) {
        OutlookEngine()->Abandon();
        NoteEngineLosses();
        m_writtenBeforeStore = m_summary.written;
        m_unreportedGrowth.clear();
        return false;
    }
    const bool finished = OutlookEngine()->Close();
    if (!finished)
        SettleEngineItemByFile();
    NoteEngineLosses();
    const int inStore = m_summary.written - m_writtenBeforeStore;
    m_storeItems = 0;
    m_writtenBeforeStore = m_summary.written;
    m_unreportedGrowth.clear();
    if (finished)
        return true;
    if (m_storeOutput == 0) {
        if (m_exportResult == ExportResult::Done)
            NoteFailure(QStringLiteral("The engine could not finish writing its output."));
        return false;
    }
    // Nothing of the store is left: what was written into it is not saved.
    m_summary.written -= inStore;
    m_summary.unwritten += inStore;
    if (inStore > 0)
        m_summary.lost.AddLine(
            QStringLiteral("%1 item(s) written into the PST file that could not be finished.").arg(inStore), inStore);
    m_writtenBeforeStore = m_summary.written;
    const QString unfinished = QStringLiteral("The PST file being written could not be finished.");
    if (m_summary.failure.isEmpty())
        m_summary.failure = unfinished;
    else if (!m_summary.failure.endsWith(unfinished))
        m_summary.failure += QLatin1Char(' ') + unfinished;
    return false;
}

void CStoreExporter::CheckSplitPst()
{
    const qint64 threshold = SplitSize();
    // A store that holds nothing is never ended: every store made holds an item.
    if (threshold < 0 || m_storeItems == 0)
        return;
    IOutlookEngine* engine = OutlookEngine();
    if (m_reportedStoreSize < threshold) {
        // The size last reported may leave out the latest items: while what they can have added
        // keeps the store below the split size, the engine writes on unasked.
        qint64 most = m_reportedStoreSize;
        for (const qint64 growth : std::as_const(m_unreportedGrowth))
            most += growth;
        if (most < threshold)
            return;
        const bool reported = engine->ReportStoreSize();
        NoteEngineLosses();
        if (m_stopExport)
            return;
        if (!reported) {
            StopForEngine(QStringLiteral("The engine did not report the size of the PST file."));
            return;
        }
        m_unreportedGrowth.clear();
        if (m_reportedStoreSize < threshold)
            return;
    }
    // The full store is finished as it closes: one it cannot finish is lost, and said to be.
    CloseEngineOutput();
    if (m_stopExport)
        return;
    const QString none;
    if (!engine->Start(m_destination, GetOutputStoreName(), none, none, none, none, nullptr, 0)) {
        AfxMessageBox(QStringLiteral("Some problem occurs while saving"), MB_OK);
        engine->Close();
        NoteFailure(QStringLiteral("The engine could not be started for the next PST file."));
        // Nothing later could be written: the export stops here.
        m_stopExport = true;
        m_exportResult = ExportResult::Failed;
        return;
    }
    // The new run of the engine reads its header files in a folder of its own.
    NoteEngineStoreStarted();
    m_itemHeaderFolder.clear();
    const bool taken = engine->SendFolder(m_currentFolderPath, GetFolderType(GetFolderContainerClass(m_currentFolderItem)));
    NoteEngineLosses();
    if (!taken)
        StopForEngine(QStringLiteral("The engine did not take the folder %1.").arg(m_currentFolderPath));
}

QString CStoreExporter::GetOutputStoreName() const
{
    const qsizetype slash = qMax(m_sourceStorePath.lastIndexOf(QLatin1Char('\\')),
                                 m_sourceStorePath.lastIndexOf(QLatin1Char('/')));
    QString name = slash < 0 ? m_sourceStorePath : m_sourceStorePath.mid(slash + 1);
    name.remove(QLatin1Char('\\'));
    name = name.toUpper();
    name.replace(QLatin1String(".OST"), QLatin1String(".PST"));
    if (m_outputFamily != 0)
        name = m_storeNamePrefix + name;
    return name;
}

void CStoreExporter::ExportItemAsEml(const QString& emlPath)
{
    const QString& kind = m_itemHeader.kindWord;
    if (kind == QLatin1String("JOURNAL") || kind == QLatin1String("TASK") || kind == QLatin1String("CALENDER")
        || kind == QLatin1String("CONTACT")) {
        // An item without its fields is not the item.
        QString failure;
        if (!FinishItemMessageFile(GetWorkFolder(), emlPath, m_itemHeader.itemText, RichText(),
                                   m_itemHeader.rtfBodyPath, m_itemHeader.deliveryTime, kind, &failure)) {
            NoteItemNotSaved(failure);
            return;
        }
    }
    if (m_storeOutput != 0) {
        if (m_oeFolderMade && OeStore().SaveEml(emlPath))
            NoteItemWritten();
        else
            NoteItemUnwritten(m_itemHeader.subject, QStringLiteral("it could not be stored in the mail folder."),
                              QStringLiteral("A message could not be stored in the mail folder."));
        return;
    }
    const QString target = m_destination + m_relativeFolderPath + QStringLiteral("%1.eml").arg(m_messageCounter);
    // A file of the name stays as it was unless the whole message takes its place.
    QString failure;
    if (CopyFileWhole(emlPath, target, &failure, CopyTarget::Replace))
        NoteItemWritten();
    else
        NoteItemNotSaved(failure);
}

void CStoreExporter::NoteItemNotSaved(const QString& fault)
{
    const QString& subject = m_itemHeader.subject;
    NoteItemUnwritten(subject, fault + QLatin1Char('.'),
                      (subject.isEmpty() ? QStringLiteral("A message without a subject")
                                         : QStringLiteral("The message \"%1\"").arg(subject))
                          + QStringLiteral(" could not be saved: %1.").arg(fault));
}
