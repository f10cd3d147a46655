#pragma once
// @short The pane below the folder pane that hosts the other-items panel (kept collapsed by the frame).

#include <QWidget>

class CDlgOtherItemTypes;

class CVantrelOtherItemView : public QWidget
{
    Q_OBJECT
public:
    explicit CVantrelOtherItemView(QWidget* parent = nullptr);
    ~CVantrelOtherItemView() override;

    CDlgOtherItemTypes* Panel() const { return m_panel; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool OnCreate();

    CDlgOtherItemTypes* m_panel = nullptr;
};
