#pragma once

#include <QStyledItemDelegate>

#include "widgets/in_cell_button_press.hpp"
#include "widgets/tinted_symbol_cache.hpp"

namespace quillmark {

// Paints one transfer row of the drawer: the direction icon and the status
// word in the status colour, the name over the route (each cut to one line),
// the progress bar, the speed, the status word and, for an active transfer,
// the cancel button, which it also hit-tests. The fixed parts keep their
// widths and places however long the name is; the name takes what is left.
class TransferRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int iconWidth = 18;
    static constexpr int nameMinimumWidth = 220;
    static constexpr int progressWidth = 140;
    static constexpr int speedWidth = 78;
    static constexpr int statusWidth = 82;
    static constexpr int spacing = 12;
    static constexpr int verticalPadding = 2;

    // Where each part of a row goes, inside the row's rectangle.
    struct Layout {
        QRect icon;
        QRect name;
        QRect route;
        QRect progress;
        QRect speed;
        QRect status;
        QRect cancel;
    };

    explicit TransferRowDelegate(QObject* parent = nullptr);

    Layout layout(const QRect& rowRect) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

signals:
    // The row's cancel button was clicked.
    void cancelRequested(const QModelIndex& index);

private:
    void paintProgress(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect, double progress) const;

    mutable TintedSymbolCache m_icons;
    InCellButtonPress m_press;
};

} // namespace quillmark
