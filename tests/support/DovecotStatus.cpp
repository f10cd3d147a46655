/*
 * Gets Dovecot's view of a Maildir++ tree: DovecotStatus copies the tree into a temporary
 * directory, makes an unprivileged user own the copy when running as root, writes a minimal
 * config, runs `doveadm mailbox status` over every mailbox, and parses each line into a name with
 * its counts. If the copy or chown fails, an empty map comes back. Problems with the config or
 * with doveadm are recorded as non-fatal test failures, and whatever output was parsed is still
 * returned. HaveDoveadm lets callers skip when doveadm is absent.
 */
#include "support/DovecotStatus.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

namespace testsupport {

bool HaveDoveadm()
{
    return !QStandardPaths::findExecutable(QStringLiteral("doveadm")).isEmpty();
}

QMap<QString, MailboxCounts> DovecotStatus(const QString& root)
{
    QMap<QString, MailboxCounts> out;
    QTemporaryDir dir;
    // Other users get read and execute on the directory, so uid 65534 can traverse into the copy
    // when the test runs as root.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ReadOther | QFileDevice::ExeOther);
    const QString copy = dir.filePath(QStringLiteral("Maildir"));
    if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), root, copy}) != 0)
        return out;
    // As root, the copy is handed to uid and gid 65534. Otherwise the caller's own ids are used,
    // and no chown is needed.
    const uint uid = ::geteuid() == 0 ? 65534 : ::geteuid();
    const uint gid = ::geteuid() == 0 ? 65534 : ::getegid();
    if (::geteuid() == 0 && QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"),
                                                                      QStringLiteral("%1:%2").arg(uid).arg(gid), copy}) != 0)
        return out;
    // Dovecot's own way of keeping "." and "/" in Maildir++ names, with a separator no name holds.
    const QString config = dir.filePath(QStringLiteral("dovecot.conf"));
    QFile file(config);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QStringLiteral("mail_location = maildir:%1\nmail_plugins = listescape\n"
                              "namespace inbox {\n  separator = ^\n  inbox = yes\n}\n")
                   .arg(copy)
                   .toUtf8());
    file.close();
    QProcess doveadm;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // HOME and USER point at the copy, so doveadm needs no real account.
    env.insert(QStringLiteral("HOME"), copy);
    env.insert(QStringLiteral("USER"), QStringLiteral("mailtest"));
    doveadm.setProcessEnvironment(env);
    doveadm.start(QStringLiteral("doveadm"),
                  {QStringLiteral("-c"), config, QStringLiteral("-o"), QStringLiteral("mail_uid=%1").arg(uid),
                   QStringLiteral("-o"), QStringLiteral("mail_gid=%1").arg(gid), QStringLiteral("-o"),
                   QStringLiteral("first_valid_uid=1"), QStringLiteral("mailbox"), QStringLiteral("status"),
                   QStringLiteral("messages unseen"), QStringLiteral("*")});
    // A hung doveadm is cut off after 60 seconds.
    EXPECT_TRUE(doveadm.waitForFinished(60000));
    EXPECT_EQ(doveadm.exitCode(), 0) << doveadm.readAllStandardError().toStdString();
    // For example, "Inbox^Sub messages=3 unseen=1" gives the name "Inbox^Sub" and the counts {3,
    // 1]; 10 and 8 are the lengths of " messages=" and " unseen=".
    for (const QString& line : QString::fromUtf8(doveadm.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const qsizetype m = line.lastIndexOf(QLatin1String(" messages="));
        const qsizetype u = line.lastIndexOf(QLatin1String(" unseen="));
        // Lines that lack either field, or that have them in the other order, are skipped,
        // including the empty line after the last newline.
        if (m < 0 || u < m)
            continue;
        out.insert(line.left(m), {line.mid(m + 10, u - m - 10).toInt(), line.mid(u + 8).toInt()});
    }
    return out;
}

} // namespace testsupport
