#pragma once

#include <QStyledItemDelegate>

#include "widgets/in_cell_button_press.hpp"

class QAbstractItemView;

namespace quillmark {

// The base of a list row that carries one push button, painted and
// hit-tested here rather than made of a widget per row. The model gives the
// button's text (buttonTextRole), whether it is enabled (buttonEnabledRole)
// and its help text (Qt::ToolTipRole); the subclass lays out the row and
// says where the button sits.
class RowButtonDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int buttonTextRole = Qt::UserRole + 100;
    static constexpr int buttonEnabledRole = Qt::UserRole + 101;

    // rowGap: the space below every row but the last.
    explicit RowButtonDelegate(int rowGap, QObject* parent = nullptr);

    // Where the row's button sits, in the coordinates of option.rect.
    virtual QRect buttonRect(const QStyleOptionViewItem& option, const QModelIndex& index) const = 0;
    // The same for a row as the view shows it now (in its viewport).
    QRect buttonRectIn(const QAbstractItemView& view, const QModelIndex& index) const;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The keyboard's press of a row's button: clicks it when it is enabled.
    bool pressButton(const QModelIndex& index);

signals:
    // A press and a release on an enabled button of the same row.
    void buttonClicked(const QModelIndex& index);

protected:
    // The row without the gap below it.
    QRect rowRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // A row of that size with the gap below it.
    QSize withGap(QSize row, const QModelIndex& index) const;
    // A button of that size at the trailing edge of the row, inset from it, centred in its height.
    static QRect trailingButton(const QRect& row, QSize size, int inset);

    virtual QFont buttonFont(const QStyleOptionViewItem& option) const;
    // The corner radius of the focus ring around a row.
    virtual qreal focusRadius() const { return 4.0; }
    // The size the style gives a push button with that text.
    QSize buttonSize(const QString& text, const QStyleOptionViewItem& option) const;
    // The button, and the focus ring around the row while it has the keyboard.
    void paintButton(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    bool isLastRow(const QModelIndex& index) const;

    int m_rowGap;
    InCellButtonPress m_press;
};

} // namespace quillmark
