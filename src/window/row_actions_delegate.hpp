#pragma once

#include <string_view>
#include <vector>

#include <QStyledItemDelegate>

#include "storage/storage_item.hpp"
#include "widgets/in_cell_button_press.hpp"
#include "widgets/tinted_symbol_cache.hpp"
#include "workspace/pane_side.hpp"

namespace quillmark {

// Paints a row's action buttons in the file table's last column and tells
// which one a click hit; there is no widget per row.
class RowActionsDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    enum class Action {
        transfer,
        presign,
        download,
        trash,
    };

    // Four buttons fit the actions column at its 95-point minimum.
    static constexpr int buttonSize = 18;
    static constexpr int spacing = 6;
    static constexpr int leadingPadding = 4;
    static constexpr int widthOfFourButtons = leadingPadding + 4 * buttonSize + 3 * spacing;

    RowActionsDelegate(PaneSide side, QObject* parent = nullptr);

    // The ".." row has none, a folder only the trash, a file all that apply.
    static std::vector<Action> actionsFor(const StorageItem& item, bool presignAvailable);
    // The transfer arrow points at the other pane.
    static std::string_view symbolOf(Action action, PaneSide side);
    static const char* helpKeyOf(Action action);
    // Where the button at a position sits in a cell.
    static QRect buttonRect(const QRect& cell, std::size_t position);

    // Whether the pane's bookmark makes presigned links.
    void setPresignAvailable(bool available) { m_presignAvailable = available; }
    bool presignAvailable() const { return m_presignAvailable; }
    PaneSide side() const { return m_side; }
    std::vector<Action> actionsAt(const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

signals:
    void triggered(quillmark::RowActionsDelegate::Action action, int row);

private:
    std::optional<Action> actionAt(const QPoint& point, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const;

    PaneSide m_side;
    bool m_presignAvailable = false;
    mutable TintedSymbolCache m_icons;
    InCellButtonPress m_press;
};

} // namespace quillmark
