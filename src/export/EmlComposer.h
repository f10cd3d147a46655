#pragma once
// @short Composing a store message's pieces into an internet message file, and finishing the
// message file of a contact, task, journal entry or appointment.

#include <QString>
#include <QStringList>
#include <QtGlobal>

class CRichText;

/// Builds a multipart/mixed message from the transport headers, a body file and attachment files and
/// saves it in `folder` (ending in '/') as "<guid>.mht". Returns that path, or an empty string when no
/// message could be composed whole: a file of its own that could not be written whole, or a body or
/// attachment file that could not be read whole, leaves no message, and `failure` (when given) says
/// which and why. `messageTime` (a FILETIME, 0 for none: the message's submit time, or its delivery
/// time when it has none) dates a message whose headers carry no Date; To, `cc` and `bcc` fill the
/// fields the headers leave empty. `bodyCharset` names the body's charset when the UTF-8 flag is
/// clear (empty: none is declared). Never raises.
QString ComposeMimeFile(const QString& folder, const QString& bodyFile, const QStringList& mimeTypes,
                        const QStringList& fileNames, const QStringList& contentIds, const QStringList& filePaths,
                        const QString& unused, const QString& to, const QString& from, const QString& subject,
                        const QString& headerText, quint8 plainText, quint8 utf8, quint8 appendPerAttachment,
                        qint64 messageTime = 0, const QString& cc = QString(), const QString& bcc = QString(),
                        const QByteArray& bodyCharset = QByteArray(), QString* failure = nullptr);

/// Rewrites the message file of an item: the subject gets the kind word, the date is the item's
/// time, an RTF body becomes the text and HTML bodies, and the item's field records (export-mode
/// "<ITEM>" text) go into the message: as its body when it has none, after its body otherwise.
/// False, with the message file left as it was and `failure` (when given) saying why, when anything
/// fails. Never raises.
bool FinishItemMessageFile(const QString& folder, const QString& messageFile, const QString& itemText,
                           CRichText* richText, const QString& rtfBodyFile, qint64 itemTime, const QString& kindWord,
                           QString* failure = nullptr);

/// The file's whole text: read as UTF-16 little-endian and as 8-bit text, the longer reading wins
/// (UTF-16 on a tie); each line ends at its first NUL; line breaks stay. Empty when unreadable, and
/// then `failure` (when given) says why.
QString ReadWholeTextFile(const QString& path, QString* failure = nullptr);

/// Item records ("<ITEM>label : value</ITEM>" runs) as HTML paragraphs, every value escaped.
QString ItemRecordsToHtml(const QString& itemText);
/// Item records as plain lines, the tags removed.
QString ItemRecordsToText(const QString& itemText);
