/*
 * Checks that engine::MessageFromEml turns a message's From, To, Cc and Bcc fields into a sender
 * name, a sender address and a recipient list. Shown flattens the list into one comparable string.
 * In the expected strings, To recipients carry type 1, Cc 2 and Bcc 3.
 */
#include "EmlItem.h"

#include <gtest/gtest.h>

using storewriter::SMessage;
using storewriter::SRecipient;

namespace {

QString Shown(const QList<SRecipient>& recipients)
{
    QStringList out;
    for (const SRecipient& r : recipients)
        out << QStringLiteral("%1|%2|%3").arg(r.name, r.email).arg(r.type);
    return out.join(QLatin1Char(','));
}

} // namespace

// The sender and the recipients the engine keeps from a message's address fields; a name written
// without an address (as a group without members, the way the exporter writes it) stays by its name.
TEST(EmlItem, AddressFieldsBecomeSenderAndRecipients)
{
    // In the third case, the group "Team: …;" gives its members with type 1 and no entry of its
    // own. An empty group such as "Hidden: ;" gives only its name.
    struct Case {
        const char* fields;
        const char* senderName;
        const char* senderEmail;
        const char* recipients;
    } cases[] = {
        {"From: Ann <ann@example.org>\r\nTo: Bob <bob@example.net>, carol@example.net\r\nCc: Dan <dan@example.com>\r\n",
         "Ann", "ann@example.org", "Bob|bob@example.net|1,carol@example.net|carol@example.net|1,Dan|dan@example.com|2"},
        {"From: Cyndy Foulkrod: ;\r\nTo: Carol Copy: ;, bob@example.net\r\n",
         "Cyndy Foulkrod", "", "Carol Copy||1,bob@example.net|bob@example.net|1"},
        {"From: ann@example.org\r\nTo: Team: bob@example.net, Dan <dan@example.com>;\r\nBcc: Hidden: ;\r\n",
         "ann@example.org", "ann@example.org", "bob@example.net|bob@example.net|1,Dan|dan@example.com|1,Hidden||3"},
        {"From: ann@example.org\r\nTo: undisclosed-recipients:;\r\n",
         "ann@example.org", "ann@example.org", "undisclosed-recipients||1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        SMessage message;
        // The fields get a Subject, an empty line and a body so that the bytes parse as a whole
        // message.
        ASSERT_TRUE(engine::MessageFromEml(QByteArray(c.fields) + "Subject: s\r\n\r\nbody\r\n", message));
        EXPECT_EQ(message.senderName, QString::fromUtf8(c.senderName));
        EXPECT_EQ(message.senderEmail, QString::fromUtf8(c.senderEmail));
        EXPECT_EQ(Shown(message.recipients), QString::fromUtf8(c.recipients));
    }
}
