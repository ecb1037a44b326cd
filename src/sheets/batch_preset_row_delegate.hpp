#pragma once

#include "widgets/row_button_delegate.hpp"

namespace quillmark {

// A batch preset's row: its name above its target count, and the run
// button at the trailing edge. Rows are 8 px apart.
class BatchPresetRowDelegate : public RowButtonDelegate {
    Q_OBJECT

public:
    explicit BatchPresetRowDelegate(QObject* parent = nullptr);

    QRect buttonRect(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // Wide enough for either text, so the row does not shift when a run starts.
    QSize runButtonSize(const QStyleOptionViewItem& option) const;
};

} // namespace quillmark
