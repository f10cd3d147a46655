// The quick message scan against the full reading over arbitrary bytes: whatever the scanner takes
// must read field for field exactly as the message object LoadMessageFromFile gives, and a file the
// full reading cannot load must never be taken. The one exception is a file that names more
// multipart types than the full reading's guard allows: that reading stops at the guard, the scan
// reads on. A difference prints both readings and aborts.

#include "mail/MessageReading.h"
#include "mail/MessageScan.h"
#include "mail/MimeSupport.h"
#include "support/ScanComparison.h"

#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace testsupport;

QString InputPath()
{
    static const QString path = QDir::tempPath() + QStringLiteral("/fuzz-message-scan-%1.eml").arg(::getpid());
    return path;
}

[[noreturn]] void Fail(const char* how, const std::vector<std::string>& details = {})
{
    std::fprintf(stderr, "message scan disagrees with the full path: %s\n", how);
    for (const std::string& d : details)
        std::fprintf(stderr, "  %s\n", d.c_str());
    std::fflush(stderr);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = InputPath();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            return 0;
    }
    mime::MessageScan byFile;
    const bool fileTaken = byFile.ScanFile(path);
    mime::MessageScan byBytes;
    const bool bytesTaken = byBytes.Scan(bytes);
    if (bool(byFile) != fileTaken || bool(byBytes) != bytesTaken)
        Fail("the scanner's state does not match what the scan returned");
    if (fileTaken != bytesTaken)
        Fail(fileTaken ? "ScanFile took the file but Scan refused its bytes"
                       : "Scan took the bytes but ScanFile refused the file");
    if (!fileTaken)
        return 0;

    IMessage full;
    Reading expected;
    try {
        full = LoadMessageFromFile(path);
        // The one file the two may read differently: one that names multipart types more often
        // than the full parser's guard allows, which that reading cuts short.
        const auto* raw = reinterpret_cast<const guint8*>(bytes.constData());
        if (mime::TooManyMultiparts(raw, size_t(bytes.size())))
            return 0;
        if (!full)
            Fail("the full path cannot load this file, yet the scanner took it");
        expected = FullReading(full);
    } catch (const ComError&) {
        Fail("the full path raised on a file the scanner took");
    }
    const std::vector<std::string> fileDiffs = Differences(expected, ScannedReading(byFile));
    if (!fileDiffs.empty())
        Fail("ScanFile", fileDiffs);
    const std::vector<std::string> bytesDiffs = Differences(expected, ScannedReading(byBytes));
    if (!bytesDiffs.empty())
        Fail("Scan", bytesDiffs);
    return 0;
}
