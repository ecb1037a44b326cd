#pragma once

#include <QStyledItemDelegate>

#include "widgets/tinted_symbol_cache.hpp"
#include "widgets/ui_colors.hpp"

namespace quillmark {

// Paints one sidebar bookmark: the kind's icon (teal for the demo sandbox,
// the accent colour otherwise), the name over the kind's name. Rows are never
// drawn as selected: a click opens the bookmark, it does not pick a row. The
// keyboard's current row wears the focus ring while the list has focus.
class BookmarkRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int iconWidth = 18;
    static constexpr int spacing = 8;

    explicit BookmarkRowDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The icon's colour for a row.
    static QColor iconColor(const QModelIndex& index, const QPalette& palette);
    // What the rows are drawn on.
    static Surface surface(const QPalette& palette);

private:
    mutable TintedSymbolCache m_icons;
};

} // namespace quillmark
