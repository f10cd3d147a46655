#pragma once
// @short An edit with a browse button that fills it from a file or folder chooser.

#include <QString>
#include <QWidget>

class QLineEdit;
class QToolButton;

class CXTBrowseEdit : public QWidget
{
    Q_OBJECT
public:
    enum Mode { FileMode, FolderMode };

    explicit CXTBrowseEdit(QWidget* parent = nullptr);

    /// The file chooser's filter as "description|pattern||" pairs.
    void SetFilter(const QString& filter) { m_filter = filter; }
    QString Filter() const { return m_filter; }
    void SetMode(Mode mode) { m_mode = mode; }
    Mode GetMode() const { return m_mode; }

    QString Text() const;
    void SetText(const QString& text);

    /// An Open dialog with the filter (the file must exist): the chosen path becomes the text.
    void ChooseFile();
    /// A folder chooser that starts at the folder in the text: the chosen folder becomes the text.
    /// A place that is no local folder empties the text. A cancelled chooser leaves the text as it was.
    void ChooseFolder();
    /// The browse button: the chooser of the mode.
    void OnBrowse();

    QLineEdit* Edit() const { return m_edit; }

private:
    QLineEdit* m_edit;
    QToolButton* m_button;
    QString m_filter;
    Mode m_mode = FileMode;
};
