#pragma once

#include "widgets/row_button_delegate.hpp"

namespace quillmark {

// A tool's row: a tinted badge with the tool's symbol, its name above its
// tagline (wrapped onto as many lines as it needs) and the "Visit" button,
// on a rounded card. Rows are 10 px apart.
class ToolRowDelegate : public RowButtonDelegate {
    Q_OBJECT

public:
    explicit ToolRowDelegate(QObject* parent = nullptr);

    QRect buttonRect(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    QFont buttonFont(const QStyleOptionViewItem& option) const override;
    // The ring follows the card's corners.
    qreal focusRadius() const override;

private:
    // The width the name and tagline may use in a card of that width.
    int textWidth(int cardWidth, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    int taglineHeight(int width, const QModelIndex& index) const;
};

} // namespace quillmark
