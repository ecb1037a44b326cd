/*
 * Makes a list view exactly as tall as its rows, up to a maximum beyond which it scrolls. Model
 * signals, width changes and a new maximum all lead to fitHeight, which measures the rows again
 * and fixes the height. Key presses that count as a button press go to the current row's delegate;
 * others keep QListView's handling.
 */
#include "sheets/fitted_list_view.hpp"

#include <algorithm>

#include <QKeyEvent>
#include <QResizeEvent>

#include "widgets/row_button_delegate.hpp"
#include "widgets/row_keys.hpp"

namespace quillmark {

FittedListView::FittedListView(QWidget* parent) : QListView(parent)
{
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab reaches the rows; Return or Space works the focused row's button.
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    setMouseTracking(true);
    // The rows sit on the sheet's own background.
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Takes no height until setModel has rows to measure.
    setFixedHeight(0);
}

void FittedListView::setModel(QAbstractItemModel* model)
{
    // The base call comes first: fitHeight reads model(), and the view's own slots, connected
    // there, then run before fitHeight on each signal.
    QListView::setModel(model);
    if (model == nullptr) {
        return;
    }
    connect(model, &QAbstractItemModel::modelReset, this, &FittedListView::fitHeight);
    connect(model, &QAbstractItemModel::layoutChanged, this, &FittedListView::fitHeight);
    connect(model, &QAbstractItemModel::rowsInserted, this, &FittedListView::fitHeight);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &FittedListView::fitHeight);
    connect(model, &QAbstractItemModel::dataChanged, this, &FittedListView::fitHeight);
    fitHeight();
}

void FittedListView::setMaximumFittedHeight(int height)
{
    m_maximumFittedHeight = height;
    fitHeight();
}

void FittedListView::keyPressEvent(QKeyEvent* event)
{
    if (RowKeys::pressesButton(*event)) {
        const auto current = currentIndex();
        if (auto* rows = qobject_cast<RowButtonDelegate*>(itemDelegateForIndex(current))) {
            rows->pressButton(current);
            // Taken even on a disabled button: Return must not fall through to the sheet.
            event->accept();
            return;
        }
    }
    QListView::keyPressEvent(event);
}

void FittedListView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // Only the width can alter row heights. Reacting to height too would answer the resize that
    // fitHeight itself causes.
    if (event->oldSize().width() != event->size().width()) {
        fitHeight();
    }
}

void FittedListView::fitHeight()
{
    int height = 0;
    if (model() != nullptr) {
        for (int row = 0; row < model()->rowCount(rootIndex()); ++row) {
            height += sizeHintForIndex(model()->index(row, 0, rootIndex())).height();
        }
    }
    // With a maximum of 200, three rows of 60 give 180 and no scroll bar; four give 240, so the
    // view stops at 200 and scrolls. No rows give 0.
    const bool scrolls = height > m_maximumFittedHeight;
    setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    const int fitted = std::min(height, m_maximumFittedHeight);
    // The height may already match while the limits do not, so the minimum is checked as well;
    // otherwise a layout could still resize the view.
    if (fitted != this->height() || minimumHeight() != fitted) {
        setFixedHeight(fitted);
    }
}

} // namespace quillmark
