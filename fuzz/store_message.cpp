// Reads every message of a store held in memory the way the export does: header fields, body files,
// attachments and attached messages, each into a work folder that is emptied after every input.
#include "export/StoreExporter.h"
#include "export/WorkFolders.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

// The directory is static and lives for the whole run; the work folder is a "work/" path under it,
// emptied after each input.
QString WorkFolder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/fuzz-store-message-XXXXXX"));
    return dir.path() + QStringLiteral("/work/");
}

// Reads one message as the export does, header fields from its properties and attachments from its
// subnodes; the results are dropped, since only the reading is exercised.
void ReadMessage(CStoreExporter& exporter, CPropList& props, CSubnodeTable& subnodes)
{
    MessageHeaderFields fields;
    exporter.ReadMessageHeader(props, fields);
    AttachmentArrays attachments;
    exporter.ExtractAttachments(&subnodes, attachments);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString work = WorkFolder();
    {
        CStoreExporter exporter;
        exporter.SetWorkFolder(work);
        // Attached messages come back through this builder, which reads them with the same
        // ReadMessage and names one fixed file in the work folder, so nested messages recurse.
        exporter.SetEmbeddedMessageBuilder([&](CPropList& props, CSubnodeTable& subnodes) {
            ReadMessage(exporter, props, subnodes);
            return work + QStringLiteral("embedded.eml");
        });
        if (exporter.OpenStoreMemory(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)))
            == store::StoreError::None) {
            for (const store::StoreFolder& folder : exporter.StoreFolders()) {
                QList<quint32> nids;
                exporter.Reader().EnumerateFolderMessages(folder.nid, [&](const store::NodeEntry& n) {
                    nids.append(n.nid);
                    // The callback answers false once 64 ids are held; the ids are read only after
                    // the enumeration has returned.
                    return nids.size() < 64;
                });
                for (quint32 nid : nids) {
                    CPropList props;
                    CSubnodeTable subnodes;
                    exporter.Reader().ReadNode(nid, props, subnodes);
                    ReadMessage(exporter, props, subnodes);
                    props.Clear();
                }
            }
        }
    }
    // The inner block has already destroyed the exporter, so nothing it holds is still in use when
    // the work folder is deleted.
    DeleteFolderTree(work);
    return 0;
}
