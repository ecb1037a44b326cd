/*
 * Serves a fixed span of tools through item roles, so that a delegate can draw a row's text, badge
 * and button from its index alone.
 */
#include "sheets/tool_list_model.hpp"

#include <QColor>
#include <QUrl>

#include "widgets/row_button_delegate.hpp"
#include "widgets/ui_text.hpp"

namespace quillmark {

// The span only refers to the tools: the array behind it has to outlive the model.
ToolListModel::ToolListModel(std::span<const ToolItem> tools, QObject* parent)
    : QAbstractListModel(parent), m_tools(tools)
{
}

int ToolListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_tools.size());
}

QVariant ToolListModel::data(const QModelIndex& index, int role) const
{
    // tool() does not check its row, so this is what keeps it within the span.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const auto& row = tool(index.row());
    // In strict mode a malformed address gives an invalid, empty URL instead of a corrected one.
    const QUrl url(QString::fromUtf8(row.url), QUrl::StrictMode);
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromUtf8(row.name);
    case taglineRole:
        return uiText(row.tagline);
    case iconRole:
        return QString::fromUtf8(row.icon);
    case tintRole:
        return QColor(row.tint);
    case urlRole:
        return url;
    case RowButtonDelegate::buttonTextRole:
        return uiText("Visit");
    case RowButtonDelegate::buttonEnabledRole:
        return true;
    case Qt::ToolTipRole:
        return uiText("Open %1 in your browser").arg(url.toString());
    default:
        return {};
    }
}

} // namespace quillmark
