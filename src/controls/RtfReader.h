#pragma once
// @short Reads an RTF document and gives its plain text, as a rich-text control shows it.

#include <QByteArray>
#include <QString>

/// The text of an RTF document. Paragraph and line breaks (\par, \line, \sect, \page, \row) become
/// "\r\n", \tab and \cell a tab; \'hh bytes are decoded in the code page of the current font
/// (\fcharset, \cpg) or of the document (\ansicpg, else \ansi, \mac, \pc, \pca; 1252 by default);
/// \uN takes its Unicode character and skips the \ucN fallback characters after it; tables,
/// pictures, document information and every ignorable destination are left out. Damaged input
/// (unbalanced braces, cut-off control words) gives what could be read. Text that does not start
/// with "{\rtf" is not RTF and is returned as it is.
QString RtfToPlainText(const QByteArray& rtf);

/// The same for RTF already held as text: characters above ASCII are taken as they stand.
QString RtfToPlainText(const QString& rtf);
