#pragma once

#include <QStyledItemDelegate>

#include "widgets/tinted_symbol_cache.hpp"

namespace quillmark {

// Paints the name, size and date cells of the file table: the name with its
// tinted symbol (and the "Parent Directory" caption on the ".." row), the
// size and the date in a small secondary font, an undated item's dash dimmed.
class FileCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int rowHeight = 24;

    explicit FileCellDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintName(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    QString m_parentCaption;
    mutable TintedSymbolCache m_icons;
};

} // namespace quillmark
