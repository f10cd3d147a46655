/*
 * Builds the sender line that list and composed messages show, from the sender name and address
 * properties. A slash in that text turns to the transport headers, which GetSenderFromHeaders
 * parses in the work folder, and then to the alternative address property.
 */
#include "export/SenderText.h"

#include "mail/MessageReading.h"
#include "store/PropList.h"

namespace {
constexpr quint16 kPropTransportHeaders = 0x007D;
constexpr quint16 kPropSenderName = 0x0C1A;
constexpr quint16 kPropSenderAddress = 0x0C1F;
// Read under this id itself: it is not looked up in a named-property map.
constexpr quint16 kPropSenderSmtpAlternative = 0x8235;
}

QString GetSenderText(const CPropList& list, const QString& workFolder, QString* failure)
{
    const QString senderName = list.GetString(kPropSenderName);
    const QString senderAddress = list.GetString(kPropSenderAddress);
    QString from = senderName;
    if (!senderAddress.isEmpty())
        from = senderName + QLatin1Char('<') + senderAddress + QLatin1Char('>');
    if (from.toUpper().contains(QLatin1Char('/'))) {
        const QString headers = list.GetString(kPropTransportHeaders);
        if (!headers.isEmpty() && !workFolder.isEmpty()) {
            const QString fromHeaders = GetSenderFromHeaders(workFolder, headers, failure);
            if (!fromHeaders.isEmpty())
                from = fromHeaders;
        }
        // Quotes are stripped from whatever `from` holds by now, whether the headers or the
        // properties gave it.
        from.remove(QLatin1Char('"'));
        const QString alternative = list.GetString(kPropSenderSmtpAlternative);
        if (alternative.indexOf(QLatin1Char('@'), 1) > 0)
            from = alternative;
    }
    if (from.contains(QLatin1Char('/')))
        from = senderName;
    return from;
}
