#pragma once
// @short The grid an exporter in list mode fills: the message list's look with eleven columns whose
// cells carry colours and hidden numbers.

#include "platform/GridCtrl.h"
#include "views/ReportView.h"

#include <QAbstractTableModel>
#include <QIcon>

class CListModeGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetCellImages(QList<QIcon> images) { m_cellImages = std::move(images); }
    void SetHeaderImages(QList<QPixmap> images) { m_headerImages = std::move(images); }

    void AddRow(const CGridRow& row);
    void RemoveAll();
    const CGridRow* Row(int index) const;

private:
    QList<CGridRow> m_rows;
    QList<QIcon> m_cellImages;
    QList<QPixmap> m_headerImages;
};

class CListModeGrid : public CReportView, public IGridCtrl {
    Q_OBJECT
public:
    static constexpr int kColumnCount = 11;
    /// Where a cell's carried number is found (as a qulonglong).
    static constexpr int kPayloadRole = Qt::UserRole;

    explicit CListModeGrid(QWidget* parent = nullptr);

    int GetColumnCount() const override { return kColumnCount; }
    void AddRow(const CGridRow& row) override;
    void RemoveAll() override;

    int GetRowCount() const { return m_model->rowCount(); }
    const CGridRow* GetRow(int index) const { return m_model->Row(index); }
    CListModeGridModel* Model() const { return m_model; }

private:
    CListModeGridModel* m_model;
};
