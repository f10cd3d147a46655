// Message reading over arbitrary bytes: the summary, the attachment names, every attachment's
// decoded content and the message written back out.

#include "mail/MessageReading.h"

#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstdint>
#include <unistd.h>

namespace {

QString InputPath()
{
    static const QString path = QDir::tempPath() + QStringLiteral("/fuzz-message-reading-%1.eml").arg(::getpid());
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = InputPath();
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    EmlSummary summary;
    ReadEmlSummary(path, summary);
    QStringList names;
    GetAttachmentNames(path, names);
    try {
        if (IMessage m = LoadMessageFromFile(path)) {
            IBodyParts attachments = m.GetAttachments();
            for (long i = 1; i <= attachments.GetCount(); ++i) {
                IBodyPart part = attachments.GetItem(i);
                part.GetFileName();
                try {
                    part.GetDecodedContentStream().Read();
                } catch (const ComError&) {
                    // an attached message has no decoded content of its own
                }
            }
            m.GetStream().GetSize();
        }
    } catch (const ComError&) {
    }
    return 0;
}
