#include "frame/MessageRowReader.h"

#include "mail/MessageReading.h"
#include "mail/MessageScan.h"

#include <limits>

MessageRowFields ReadMessageRowFields(const QString& path)
{
    // One parse serves both readings; each keeps its own failure rule: a failed step of the summary
    // leaves the later fields empty, and names found before a failure still count.
    EmlSummary summary;
    summary.Date = std::numeric_limits<double>::quiet_NaN();
    bool hasAttachment = false;
    IMessage message;
    mime::MessageScan scan;
    if (scan.ScanFile(path, mime::PartLimit::Cut)) {
        ReadEmlHeaderFields(scan, summary);
        for (const QString& name : scan.AttachmentFileNames())
            hasAttachment = hasAttachment || !name.isEmpty();
    } else {
        try {
            message = LoadMessageFromFile(path);
        } catch (...) {
        }
    }
    if (message) {
        try {
            ReadEmlHeaderFields(message, summary);   // the row shows no body, so none is decoded
        } catch (...) {
        }
        try {
            IBodyParts attachments;
            message.get_Attachments(&attachments);
            long count = 0;
            if (attachments && SUCCEEDED(attachments.get_Count(&count))) {
                for (long i = 1; i <= count && !hasAttachment; ++i)
                    hasAttachment = !attachments.GetItem(i).GetFileName().isEmpty();
            }
        } catch (...) {
        }
    }

    MessageRowFields fields;
    fields.from = CutForDisplay(summary.From);
    fields.subject = CutForDisplay(summary.Subject);
    fields.to = CutForDisplay(summary.To);
    // A message without any date shows none, like a file that could not be read.
    if (summary.Date != kNoOleDate)
        fields.dateText = FormatListDate(summary.Date);
    fields.hasAttachment = hasAttachment;
    return fields;
}
