// Reads arbitrary bytes as RTF, raw and as text already decoded: nothing may crash or hang.
#include "controls/RtfReader.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)RtfToPlainText(bytes);
    (void)RtfToPlainText(QByteArray("{\\rtf1 ") + bytes);
    (void)RtfToPlainText(QString::fromUtf8(bytes).prepend(QStringLiteral("{\\rtf1")));
    return 0;
}
