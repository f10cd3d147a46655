// Renders arbitrary bytes as a message, and sanitises them as HTML: nothing may crash or hang,
// and no script tag may come out.
#include "mail/MessageRenderer.h"
#include "mail/RenderHtmlSanitizer.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {
// Answers depend only on the reference text, so the input itself decides whether the sanitiser
// finds a resource: any "cid:" reference gets one fixed data URL, and any other gets an empty
// string.
class EchoResolver : public IRenderResourceResolver
{
public:
    QString DataUrl(const QString& reference) override
    {
        return reference.startsWith(QLatin1String("cid:")) ? QStringLiteral("data:image/gif;base64,R0lG")
                                                          : QString();
    }
    // An odd-length reference comes back as its own style-sheet text and an even-length one as
    // empty, so fuzzed bytes also reach the sanitiser as CSS.
    QString StyleSheet(const QString& reference) override
    {
        return reference.size() % 2 ? reference : QString();
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray page = RenderMessageHtml(bytes);
    // Rendering must yield markup for any input, even an empty one.
    if (!page.startsWith("<"))
        abort();

    EchoResolver resolver;
    const SanitizedHtml html = SanitizeMessageHtml(QString::fromUtf8(bytes), &resolver);
    // Matches "<script" followed by whitespace, '/', '>' or the end of the text, in any case:
    // "<SCRIPT>" and a trailing "<script" count, "<scripts" does not.
    static const QRegularExpression script(QStringLiteral("<script(?:[\\s/>]|$)"),
        QRegularExpression::CaseInsensitiveOption);
    if (html.html.contains(script))
        abort();
    return 0;
}
