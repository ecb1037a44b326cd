#pragma once

#include <vector>

#include <QAbstractTableModel>
#include <QColor>

#include "storage/sync_diff_entry.hpp"

#include "widgets/ui_colors.hpp"

namespace quillmark {

// The planned actions of a folder comparison, one row per entry in the
// plan's order: the action word, the relative path and the reason. Reads the
// entries of the summary the sync sheet holds; a new summary is one reset.
class SyncPlanModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { actionColumn, relativePathColumn, reasonColumn, columnCount_ };

    explicit SyncPlanModel(QObject* parent = nullptr);

    // The entries must stay alive and unchanged until the next call; null empties the table.
    void setEntries(const std::vector<SyncDiffEntry>* entries);
    // The colours follow the rows they are drawn on (the sheet's palette):
    // the actions' hues and the grey of identical actions and of the reasons.
    void setRowSurface(const Surface& rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QColor actionColor(SyncAction action) const;

    const std::vector<SyncDiffEntry>* m_entries = nullptr;
    Surface m_rows;
};

} // namespace quillmark
