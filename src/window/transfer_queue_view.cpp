/*
 * Shows the workspace's transfers under a header, or a hint when there are none. Rows reach the
 * list through TransferListModel, while transfersChanged drives the count, the clear button and
 * the choice between list and hint. Cancelling has two ways in, the delegate's button and a key
 * caught by eventFilter, and both end in cancelTransferAt. The header must be built before the
 * divider is tinted, and the stacked widget before its two pages.
 */
#include "window/transfer_queue_view.hpp"

#include <QAccessible>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgets/focusable_tool_button.hpp"
#include "widgets/follow_palette.hpp"
#include "widgets/row_keys.hpp"
#include "widgets/symbol_label.hpp"
#include "widgets/tinted_label.hpp"
#include "widgets/ui_colors.hpp"
#include "widgets/ui_fonts.hpp"
#include "widgets/ui_text.hpp"
#include "window/transfer_list_model.hpp"
#include "window/transfer_row_delegate.hpp"
#include "workspace/app_state.hpp"

namespace quillmark {

namespace {

constexpr int headerIconSize = 14;

// Qt's list view repaints its whole viewport for every change of data, so a
// progress update would cost more the more rows show; here a change of one
// transfer repaints that row alone. The rows have no editors, and a screen
// reader, when one listens, still hears of the change through Qt's own path.
class TransferListView : public QListView {
public:
    using QListView::QListView;

protected:
    // A valid single index takes the short way and repaints only that row's rectangle, without
    // looking at the roles. A range, an invalid index or an active accessibility client goes
    // through Qt's full handling; a change from row 3 to row 5, for instance, is a range.
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override
    {
        if (topLeft.isValid() && topLeft == bottomRight && !QAccessible::isActive()) {
            update(topLeft);
            return;
        }
        QListView::dataChanged(topLeft, bottomRight, roles);
    }
};

} // namespace

TransferQueueView::TransferQueueView(const WorkspaceEnvironment& environment, QWidget* parent)
    : QWidget(parent), m_appState(environment.appState)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());

    m_divider = new QFrame(this);
    m_divider->setFrameShape(QFrame::HLine);
    m_divider->setFrameShadow(QFrame::Plain);
    layout->addWidget(m_divider);

    // Created before its pages, because buildList and buildEmptyState use it as their parent.
    m_content = new QStackedWidget(this);
    m_content->addWidget(buildList());
    m_content->addWidget(buildEmptyState());
    layout->addWidget(m_content, 1);

    // The count, the clear button and the empty state follow every change;
    // the rows follow the model's finer notices.
    connect(&m_appState, &AppState::transfersChanged, this, &TransferQueueView::updateHeader);
    // Nothing has been signalled yet, so the first count and page are set by hand; this needs the
    // header and both pages to exist.
    updateHeader();
    tintDivider();
    followPalette(*this, [this] { tintDivider(); });
}

QWidget* TransferQueueView::buildHeader()
{
    m_header = new QWidget(this);
    m_header->setAutoFillBackground(true);
    m_header->setBackgroundRole(QPalette::Window);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(12, 6, 12, 6);
    header->setSpacing(6);
    header->addWidget(new SymbolLabel(
        "arrow.up.arrow.down.circle", headerIconSize,
        [](const QPalette& palette) { return palette.color(QPalette::WindowText); }, m_header));
    auto* title = new QLabel(uiText("transfer.title"), m_header);
    title->setFont(UiFonts::caption(QFont::DemiBold));
    header->addWidget(title);
    m_count = new TintedLabel(TintedLabel::Tint::secondary, {}, m_header);
    m_count->setObjectName(QStringLiteral("transferCount"));
    m_count->setFont(UiFonts::caption());
    header->addWidget(m_count);
    header->addStretch(1);
    m_clear = new FocusableToolButton(m_header);
    m_clear->setObjectName(QStringLiteral("clearFinishedTransfers"));
    m_clear->setAutoRaise(true);
    m_clear->setFont(UiFonts::caption());
    m_clear->setText(uiText("transfer.clear_completed"));
    m_clear->setToolTip(uiText("Clear completed and cancelled transfers"));
    // Connected straight to AppState; the header and the rows then change through its signals, not
    // from here.
    connect(m_clear, &QToolButton::clicked, &m_appState, &AppState::clearCompletedTransfers);
    header->addWidget(m_clear);
    return m_header;
}

QWidget* TransferQueueView::buildList()
{
    // The view owns neither the model nor the delegate, so the drawer is made the parent of both.
    m_model = new TransferListModel(m_appState, this);
    m_delegate = new TransferRowDelegate(this);
    m_list = new TransferListView(m_content);
    m_list->setObjectName(QStringLiteral("transferList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    // Every row has the same height, so a change of one row never measures the others.
    m_list->setUniformItemSizes(true);
    // Rows cannot be selected, but the list keeps a current index, which the key handling uses to
    // find the transfer to cancel.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(m_delegate, &TransferRowDelegate::cancelRequested, this, &TransferQueueView::cancelTransferAt);
    // Only the list is watched, so Return or Space on the clear button keeps its usual effect.
    m_list->installEventFilter(this);
    return m_list;
}

QWidget* TransferQueueView::buildEmptyState()
{
    m_empty = new QWidget(m_content);
    m_empty->setObjectName(QStringLiteral("emptyState"));
    auto* empty = new QVBoxLayout(m_empty);
    empty->setSpacing(4);
    empty->addStretch(1);
    auto* emptyTitle = new TintedLabel(TintedLabel::Tint::secondary, uiText("transfer.empty"), m_empty);
    emptyTitle->setFont(UiFonts::caption());
    emptyTitle->setAlignment(Qt::AlignCenter);
    empty->addWidget(emptyTitle);
    auto* emptyHint = new TintedLabel(
        TintedLabel::Tint::tertiary,
        uiText("Double-click a file or drag files from Finder into either pane to start transferring."), m_empty);
    emptyHint->setFont(UiFonts::smallestCaption());
    emptyHint->setAlignment(Qt::AlignCenter);
    emptyHint->setWordWrap(true);
    empty->addWidget(emptyHint);
    empty->addStretch(1);
    return m_empty;
}

void TransferQueueView::cancelTransferAt(const QModelIndex& index)
{
    // The transfer is named by its id, not its row, since rows shift when transfers are added or
    // cleared. Text that does not parse as an id cancels nothing.
    if (const auto id = Uuid::fromString(index.data(TransferListModel::idRole).toString().toStdString())) {
        m_appState.cancelTransfer(*id);
    }
}

bool TransferQueueView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress &&
        RowKeys::pressesButton(*static_cast<QKeyEvent*>(event))) {
        // The focused row's one button; a finished row has none and the key does nothing.
        const auto current = m_list->currentIndex();
        // The same role that marks queued and running rows decides here, so the key leaves a
        // finished transfer alone.
        if (current.isValid() && current.data(TransferListModel::cancellableRole).toBool()) {
            cancelTransferAt(current);
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Counts transfers of every status, so the list stays in view while it holds only finished ones.
// With three transfers the label reads "(3)", and at zero the button is disabled and the hint
// takes the list's place.
void TransferQueueView::updateHeader()
{
    const auto count = static_cast<qlonglong>(m_appState.transfers().size());
    m_count->setText(uiText("(%1)").arg(count));
    m_clear->setEnabled(count > 0);
    m_content->setCurrentWidget(count > 0 ? m_list : m_empty);
}

void TransferQueueView::tintDivider()
{
    // A plain line is drawn in the text colour; a divider wants less than that.
    auto line = UiColors::secondaryText(Surface::of(palette(), m_count->backgroundRole()));
    // The line is drawn at 40 percent opacity over what lies behind it.
    line.setAlphaF(0.4);
    UiColors::setTextColor(m_divider, line);
}

} // namespace quillmark
