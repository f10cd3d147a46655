#pragma once
// @short Dovecot's own reading of a Maildir++ store: each mailbox with its message and unseen
// counts, as `doveadm mailbox status` gives them.

#include <QMap>
#include <QString>

namespace testsupport {

struct MailboxCounts {
    int messages = -1;
    int unseen = -1;
    bool operator==(const MailboxCounts& o) const { return messages == o.messages && unseen == o.unseen; }
};

/// True when doveadm is installed.
bool HaveDoveadm();

/// Mailbox name ("^" between levels, the root as INBOX) -> counts. It reads a copy, owned by an
/// unprivileged user when we are root, since Dovecot never reads mail as root.
QMap<QString, MailboxCounts> DovecotStatus(const QString& root);

} // namespace testsupport
