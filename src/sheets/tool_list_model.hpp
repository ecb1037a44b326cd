#pragma once

#include <span>

#include <QAbstractListModel>

#include "sheets/tool_item.hpp"

namespace quillmark {

// The fixed list of the maker's tools, one row each: the name
// (Qt::DisplayRole), the tagline, the badge and the "Visit" button whose
// help text names the row's link.
class ToolListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        taglineRole = Qt::UserRole + 1,
        iconRole,
        tintRole,
        urlRole,
    };

    explicit ToolListModel(std::span<const ToolItem> tools, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const ToolItem& tool(int row) const { return m_tools[static_cast<std::size_t>(row)]; }

private:
    std::span<const ToolItem> m_tools;
};

} // namespace quillmark
