#pragma once
// @short Stand-ins for what an export writes through: a recording engine and a recording
// Outlook Express store, for tests that drive the export road without the real ones.

#include "export/ExportOutput.h"
#include "export/StoreExporter.h"
#include "export/WorkFolders.h"
#include "mail/MessageReading.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <functional>
#include <utility>

namespace testsupport {

/// Records every call; starts and takes items as told; reads each handed-over item's subject and
/// item header file, as the engine must before it answers.
struct RecordingEngine : IOutlookEngine {
    QStringList calls;
    bool startResult = true;
    QList<bool> startResults; // consumed first, then startResult
    bool acceptItems = true;
    bool closesWhole = true; // what Close answers: the output finished whole
    QStringList emlSubjects;  // subject of "EmlFile.Eml" at each item
    QStringList headerTexts;  // item header file at each item
    QList<QFileDevice::Permissions> folderPermissions; // of the folder holding the item
    qint64 sizeAfterItem = -1;
    CStoreExporter* exporter = nullptr;
    /// Runs at every close, as an engine that has finished a file reports it then.
    std::function<void()> onClose;
    /// The item (counted from 1) that is taken and then cannot be written: the answer to the next
    /// record says so, and no item is taken after it.
    int loseItem = 0;
    int itemsTaken = 0;
    bool losing = false; // the lost item waits to be told of
    bool lost = false;
    int lostToTell = 0;

    /// Every answer tells of a lost item before it.
    void Answering()
    {
        if (losing)
            ++lostToTell;
        losing = false;
    }
    int TakeLostItems() override { return std::exchange(lostToTell, 0); }

    bool Start(const QString& folder, const QString& storeName, const QString& a, const QString& b, const QString& c,
               const QString& d, QWidget*, quint8 flag) override
    {
        calls << QStringLiteral("Start|%1|%2|%3%4%5%6|%7").arg(folder, storeName, a, b, c, d).arg(flag);
        return startResults.isEmpty() ? startResult : startResults.takeFirst();
    }
    bool SendFolder(const QString& path, int type) override
    {
        calls << QStringLiteral("SendFolder|%1|%2").arg(path).arg(type);
        Answering();
        return !lost;
    }
    bool SendItem(const QString& folder, const QString& target) override
    {
        calls << QStringLiteral("SendItem|%1").arg(target);
        folderPermissions << QFileInfo(folder).permissions();
        EmlSummary s;
        ReadEmlSummary(folder + QStringLiteral("EmlFile.Eml"), s);
        emlSubjects << s.Subject;
        QFile headerFile(GetModuleTempFolder() + QStringLiteral("11comtextjj.t"));
        const QByteArray header = headerFile.open(QIODevice::ReadOnly) ? headerFile.readAll() : QByteArray();
        headerTexts << QString::fromUtf16(reinterpret_cast<const char16_t*>(header.constData()), header.size() / 2);
        if (exporter && sizeAfterItem >= 0)
            exporter->SetReportedStoreSize(sizeAfterItem);
        Answering();
        if (!acceptItems || lost)
            return false;
        if (++itemsTaken == loseItem)
            losing = lost = true;
        return true;
    }
    bool Close() override
    {
        calls << QStringLiteral("Close");
        if (onClose)
            onClose();
        Answering();
        return closesWhole;
    }
    void Abandon() override
    {
        calls << QStringLiteral("Abandon");
        Answering();
    }
};

/// Records the folders made and the subjects of the messages stored.
struct FakeOeStore : IOutlookExpressStore {
    bool opens = true;
    QStringList calls;
    bool OpenNamespace() override
    {
        calls << QStringLiteral("Open");
        return opens;
    }
    bool CreateFolderPath(const QList<OeFolderLevel>& path, quint32 parent) override
    {
        QString names;
        for (const OeFolderLevel& level : path)
            names += level.name + QLatin1Char('\\');
        calls << QStringLiteral("Folder|%1|%2").arg(names).arg(parent);
        return true;
    }
    bool SaveEml(const QString& path) override
    {
        EmlSummary s;
        ReadEmlSummary(path, s);
        calls << QStringLiteral("Save|%1").arg(s.Subject);
        return true;
    }
};

} // namespace testsupport
