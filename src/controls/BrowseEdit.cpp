/*
 * A line edit with a "..." button beside it; the button runs a file or folder chooser according to
 * the mode, and the chosen path replaces the text.
 */
#include "controls/BrowseEdit.h"

#include "platform/FileChoosers.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

CXTBrowseEdit::CXTBrowseEdit(QWidget* parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_button(new QToolButton(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);
    m_button->setText(QStringLiteral("..."));
    connect(m_button, &QToolButton::clicked, this, &CXTBrowseEdit::OnBrowse);
}

QString CXTBrowseEdit::Text() const
{
    return m_edit->text();
}

void CXTBrowseEdit::SetText(const QString& text)
{
    m_edit->setText(text);
}

void CXTBrowseEdit::ChooseFile()
{
    // The chooser opens in the folder of the current path; an empty text gives no start folder.
    const QString start = Text().isEmpty() ? QString() : QFileInfo(Text()).absolutePath();
    const QString chosen = FileChoosers().OpenFile(window(), QString(), FileDialogFilter(m_filter), start);
    // A cancelled dialog returns empty and leaves the text unchanged.
    if (!chosen.isEmpty())
        SetText(chosen);
}

void CXTBrowseEdit::ChooseFolder()
{
    const QUrl chosen = FileChoosers().Folder(window(), QString(), Text());
    if (chosen.isEmpty())
        return;
    SetText(chosen.isLocalFile() ? chosen.toLocalFile() : QString());
}

void CXTBrowseEdit::OnBrowse()
{
    // Any mode other than FileMode opens the folder chooser.
    if (m_mode == FileMode)
        ChooseFile();
    else
        ChooseFolder();
}
