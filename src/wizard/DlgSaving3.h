#pragma once
// @short Save wizard page 3: the destination, chosen with Browse, and the hierarchy option.

#include "wizard/SavingPage.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

class CDlgSaving3 : public CSavingPage
{
    Q_OBJECT
public:
    explicit CDlgSaving3(QWidget* parent = nullptr);

    /// The texts of the chosen output; the destination box keeps its text.
    void OnSetActive() override;
    /// Finish: the hierarchy option is read, then the destination is checked.
    bool validatePage() override;
    /// A folder chooser, or the Outlook Express folder picker for that store.
    void OnBrowse();

    QLineEdit* DestinationBox() const { return m_destinationBox; }
    QPushButton* BrowseButton() const { return m_browse; }
    QCheckBox* HierarchyFromTop() const { return m_fromTop; }
    QLabel* PathLabel() const { return m_pathLabel; }

    static constexpr const char* kBrowseTitle = "Select the Saving Location";

    quint8 m_hierarchyFromTop = 0;
    QString m_destination;
    /// The store's root folder until a folder is picked.
    quint32 m_oeParentFolderId = 0;

private:
    QLabel* m_pathLabel = nullptr;
    QLineEdit* m_destinationBox = nullptr;
    QPushButton* m_browse = nullptr;
    QCheckBox* m_fromTop = nullptr;
};
