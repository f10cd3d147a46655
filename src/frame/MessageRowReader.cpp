#include "frame/MessageRowReader.h"

#include "mail/BoundedReading.h"

#include <limits>

MessageRowFields ReadMessageRowFields(const QString& path)
{
    // One bounded reading serves the header fields and the attachment mark.
    EmlSummary summary;
    summary.Date = std::numeric_limits<double>::quiet_NaN();
    const BoundedMessage message(path);
    message.ReadHeaderFields(summary);
    const bool hasAttachment = !message.AttachmentNames().isEmpty();

    MessageRowFields fields;
    fields.from = CutForDisplay(summary.From);
    fields.subject = CutForDisplay(summary.Subject);
    fields.to = CutForDisplay(summary.To);
    // A message without any date shows none, like a file that could not be read.
    if (summary.Date != kNoOleDate) {
        fields.dateText = FormatListDate(summary.Date);
        fields.date = summary.Date;
    }
    fields.hasAttachment = hasAttachment;
    return fields;
}
