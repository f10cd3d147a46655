/*
 * Builds, in memory, the stores the engine tests read. It uses the storewriter builder, a fixed
 * timestamp, a helper that adds a sent mail to a folder, and a generator of repeatable bytes for
 * attachments. ItemsStore fills one builder with mail of each body kind, an attached message,
 * nested non-Latin folders, and contact, task, appointment and journal items, then returns it by
 * value. Every item reached through Mail shares the same sender, times and first recipient, so
 * readers' outputs can be matched field for field.
 */
#pragma once
// @short Stores for the engine's tests: every kind of item, body and attachment, nested folders and
// non-Latin names, as the exporter reads them.

#include "store/writer/StoreBuilder.h"

#include <QTimeZone>

namespace enginetest {

using namespace storewriter;

// One fixed UTC instant shared by the mails, so exported dates are the same on every run; as an
// inline variable it has one definition across all test files.
inline const QDateTime kWhen(QDate(2021, 3, 4), QTime(5, 6, 7), QTimeZone::utc());

// Delivery and submit times are both kWhen, and Bob is always the first recipient; callers change
// the returned reference to add bodies, recipients or attachments.
inline SMessage& Mail(SFolder& folder, const QString& subject)
{
    SMessage& m = folder.AddMessage();
    m.subject = subject;
    m.senderName = QStringLiteral("Ann Sender");
    m.senderEmail = QStringLiteral("ann@example.org");
    m.deliveryTime = kWhen;
    m.submitTime = kWhen;
    m.recipients.append({QStringLiteral("Bob"), QStringLiteral("bob@example.org"), 1});
    return m;
}

/// Bytes that are no text, so that a reader that changes them shows.
inline QByteArray Binary(int size, int seed)
{
    QByteArray b(size, '\0');
    // The seed is scrambled once before the loop, so seed 0 still starts from 1 and seeds 1 and 2
    // give different streams; the same size and seed always give the same bytes.
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (char& c : b) {
        x = x * 1103515245u + 12345u;
        // Only bits 16 to 23 of the state survive the cast to char, and each step advances the
        // state once per byte.
        c = char(x >> 16);
    }
    return b;
}

/// Mail with HTML, text and RTF bodies, attachments, an attached message, a contact, a task, an
/// appointment and a journal entry, in nested folders, some with non-Latin names.
inline CStoreBuilder ItemsStore()
{
    CStoreBuilder b;
    SFolder& inbox = b.Top().AddFolder(QStringLiteral("Inbox"));
    SMessage& html = Mail(inbox, QStringLiteral("Html mail"));
    html.html = QStringLiteral("<html><body><p>Hello &amp; welcome</p></body></html>");
    html.read = false;
    SMessage& text = Mail(inbox, QStringLiteral("Text mail"));
    text.body = QStringLiteral("Plain text \u00e9t\u00e9 body");
    // Carol is added beside Bob with the other recipient type, so this mail has both a To and a Cc
    // entry.
    text.recipients.append({QStringLiteral("Carol Copy"), QStringLiteral("carol@example.org"), 2});
    text.attachments.append({QStringLiteral("report \u00fcbersicht.bin"), Binary(5000, 1),
                             QStringLiteral("application/octet-stream"), QString(), nullptr});
    text.attachments.append({QStringLiteral("notes.txt"), QByteArray("line one\r\nline two\r\n"),
                             QStringLiteral("text/plain"), QString(), nullptr});
    SMessage& rtf = Mail(inbox, QStringLiteral("Rtf mail"));
    rtf.rtf = QByteArray("{\\rtf1\\ansi{\\fonttbl\\f0 Arial;}\\f0 Rich <b>body</b>\\par\r\nsecond line}");
    SMessage& outer = Mail(inbox, QStringLiteral("Outer mail"));
    outer.body = QStringLiteral("See attached");
    // The attached message travels through the attachment's last field with empty bytes; it is
    // dated one day before kWhen and has no recipients.
    auto inner = std::make_shared<SMessage>();
    inner->subject = QStringLiteral("Inner mail");
    inner->senderName = QStringLiteral("Carl");
    inner->senderEmail = QStringLiteral("carl@example.org");
    inner->body = QStringLiteral("Inner body");
    inner->submitTime = kWhen.addDays(-1);
    inner->deliveryTime = kWhen.addDays(-1);
    inner->attachments.append({QStringLiteral("inner.bin"), Binary(3000, 2), QStringLiteral("application/octet-stream"),
                               QString(), nullptr});
    outer.attachments.append({QStringLiteral("inner"), QByteArray(), QString(), QString(), inner});

    // AddFolder returns the new folder, so the chain nests a second non-Latin folder under the
    // first, two levels below Inbox.
    SFolder& deep = inbox.AddFolder(QStringLiteral("\u0412\u0445\u043e\u0434\u044f\u0449\u0438\u0435"))
                        .AddFolder(QStringLiteral("\u65e5\u672c\u8a9e"));
    Mail(deep, QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442 \u4e16\u754c")).body =
        QStringLiteral("\u0422\u0435\u043b\u043e \u6587\u5b57");

    SFolder& contacts = b.Top().AddFolder(QStringLiteral("Contacts"), QStringLiteral("IPF.Contact"));
    // Built through AddMessage rather than Mail, the contact has no sender, recipient or submit
    // time, only a delivery time.
    SMessage& contact = contacts.AddMessage();
    contact.messageClass = QStringLiteral("IPM.Contact");
    contact.subject = QStringLiteral("Erin Example");
    contact.deliveryTime = kWhen;
    contact.props = {{0x3A06, SValue::String(QStringLiteral("Erin"))},
                     {0x3A11, SValue::String(QStringLiteral("Example"))},
                     {0x3A16, SValue::String(QStringLiteral("Acme Ltd"))},
                     {0x3A08, SValue::String(QStringLiteral("+1 555 0100"))},
                     {0x3A1C, SValue::String(QStringLiteral("+1 555 0199"))}};
    contact.named = {{propset::kAddress, 0x8083, {}, SValue::String(QStringLiteral("erin@example.com"))},
                     {propset::kAddress, 0x8080, {}, SValue::String(QStringLiteral("Erin (erin@example.com)"))},
                     {propset::kAddress, 0x8005, {}, SValue::String(QStringLiteral("Example, Erin"))}};

    // The task, meeting and call times are derived from t: three days after it, one hour after it,
    // and ten minutes after it.
    const QDateTime t(QDate(2024, 5, 6), QTime(9, 30), QTimeZone::utc());
    // The Tasks folder is created inline and filled through Mail, so the task also carries the
    // shared sender and Bob.
    SMessage& task = Mail(b.Top().AddFolder(QStringLiteral("Tasks"), QStringLiteral("IPF.Task")), QStringLiteral("Write the report"));
    task.messageClass = QStringLiteral("IPM.Task");
    task.body = QStringLiteral("task body");
    task.named = {{propset::kTask, 0x8104, {}, SValue::Time(t)},
                  {propset::kTask, 0x8105, {}, SValue::Time(t.addDays(3))},
                  {propset::kTask, 0x811F, {}, SValue::String(QStringLiteral("Owner & Co"))}};

    SMessage& meeting = Mail(b.Top().AddFolder(QStringLiteral("Calendar"), QStringLiteral("IPF.Appointment")),
                             QStringLiteral("Planning meeting"));
    meeting.messageClass = QStringLiteral("IPM.Appointment");
    meeting.body = QStringLiteral("agenda");
    meeting.named = {{propset::kAppointment, 0x820D, {}, SValue::Time(t)},
                     {propset::kAppointment, 0x820E, {}, SValue::Time(t.addSecs(3600))},
                     {propset::kAppointment, 0x8208, {}, SValue::String(QStringLiteral("Room 4"))},
                     {propset::kAppointment, 0x8205, {}, SValue::Int32(2)}};

    SMessage& call = Mail(b.Top().AddFolder(QStringLiteral("Journal"), QStringLiteral("IPF.Journal")),
                          QStringLiteral("Phone call with Erin"));
    call.messageClass = QStringLiteral("IPM.Activity");
    call.body = QStringLiteral("talked");
    call.named = {{propset::kLog, 0x8712, {}, SValue::String(QStringLiteral("Phone call"))},
                  {propset::kLog, 0x8706, {}, SValue::Time(t)},
                  {propset::kLog, 0x8708, {}, SValue::Time(t.addSecs(600))}};
    return b;
}

} // namespace enginetest
