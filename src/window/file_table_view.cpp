/*
 * Shows a pane's rows as a table and ties Qt's selection, header and keyboard to the PaneState.
 * Selection and sort order live in the pane: the user's changes are written there, and the pane's
 * signals bring them back into the view. Flags mark the changes the view makes itself, so that
 * they are not taken for the user's. Column widths are worked out from the widths asked for and
 * the room there is, at every resize. Opening, going up and row actions are emitted as signals for
 * the owner to carry out.
 */
#include "window/file_table_view.hpp"

#include <algorithm>

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

#include "widgets/focus_ring.hpp"
#include "widgets/row_keys.hpp"
#include "widgets/symbol_icons.hpp"
#include "widgets/ui_colors.hpp"
#include "widgets/ui_text.hpp"
#include "window/file_cell_delegate.hpp"
#include "window/file_table_model.hpp"
#include "workspace/pane_state.hpp"

namespace quillmark {

namespace {

// Widths in pixels. The table of them below is indexed by FileTableModel::Column, so its rows must
// keep the order name, size, modified, actions.
struct ColumnWidths {
    int minimum;
    int ideal;
    int maximum;
};

// Far wider than a column is expected to get, so that std::clamp can be used without a special
// case for columns with no upper limit.
constexpr int unbounded = 100000;

constexpr ColumnWidths columnWidths[] = {
    {160, 220, unbounded},
    {65, 80, 100},
    {100, 130, unbounded},
    {95, 110, 130},
};
static_assert(RowActionsDelegate::widthOfFourButtons <= columnWidths[FileTableModel::actionsColumn].minimum,
              "a file's four buttons fit the actions column at its narrowest");

} // namespace

FileTableView::FileTableView(PaneState& pane, PaneSide side, QWidget* parent)
    : QTableView(parent), m_pane(pane), m_model(new FileTableModel(pane, this)), m_cells(new FileCellDelegate(this)),
      m_rowActions(new RowActionsDelegate(side, this))
{
    setModel(m_model);
    setItemDelegate(m_cells);
    // A delegate set for a column goes before the general one, so the actions column is drawn by
    // m_rowActions and the rest by m_cells.
    setItemDelegateForColumn(FileTableModel::actionsColumn, m_rowActions);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setAlternatingRowColors(true);
    setWordWrap(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSortingEnabled(false);
    // Tab leaves the table for the next widget instead of walking through the cells.
    setTabKeyNavigation(false);
    // Rows of one fixed height: a large folder costs no per-row measuring.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(FileCellDelegate::rowHeight);
    setUpColumns();

    // The connections come after setModel, which creates the selection model. The view's own
    // handling of modelReset was connected there too, so it runs first and restoreSelection then
    // works on the new rows.
    connect(m_model, &QAbstractItemModel::modelReset, this, &FileTableView::restoreSelection);
    connect(&m_pane, &PaneState::selectedItemIDChanged, this, &FileTableView::restoreSelection);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &FileTableView::writeSelection);
    connect(&m_pane, &PaneState::sortOrderChanged, this, &FileTableView::showSortOrder);
    // Just the name opens an item, so quick clicks on the action buttons do not open the row as
    // well.
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.column() == FileTableModel::nameColumn) {
            emit activationRequested(m_model->itemAt(index.row()));
        }
    });
    connect(m_rowActions, &RowActionsDelegate::triggered, this, [this](RowActionsDelegate::Action action, int row) {
        // The delegate hands over a bare row number, which is checked before itemAt uses it.
        if (row >= 0 && row < m_model->rowCount()) {
            emit actionRequested(action, m_model->itemAt(row));
        }
    });
    showSortOrder();
    restoreSelection();
}

void FileTableView::setUpColumns()
{
    auto* header = horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    // The header has one minimum for all its columns, so it gets the smallest, the 65 of the size
    // column. The larger minimums of the others are kept by clampSection and fitColumns.
    header->setMinimumSectionSize(columnWidths[FileTableModel::sizeColumn].minimum);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int column = 0; column < FileTableModel::columnTotal; ++column) {
        header->setSectionResizeMode(column, QHeaderView::Interactive);
        header->resizeSection(column, columnWidths[column].ideal);
        m_wantedWidths[static_cast<std::size_t>(column)] = columnWidths[column].ideal;
    }
    // The name takes the room the other columns leave (fitColumns).
    header->setSectionResizeMode(FileTableModel::nameColumn, QHeaderView::Fixed);
    // Connected after the first widths are set, so those do not count as resizing by the user.
    connect(header, &QHeaderView::sectionResized, this,
            [this](int section, int, int size) { clampSection(section, size); });
    connect(header, &QHeaderView::sectionClicked, this, &FileTableView::sortByColumn);
    // The header flips its own indicator on a click; it always shows the pane's order.
    connect(header, &QHeaderView::sortIndicatorChanged, this, [this] {
        if (!m_showingSortOrder) {
            showSortOrder();
        }
    });
}

// Records the width the user dragged a column to, within its limits, and lays the columns out
// again. Dragging the size column to 150 stores 100, and fitColumns sets the header back to 100.
// The name is left out as its width follows from the others.
void FileTableView::clampSection(int section, int size)
{
    if (m_fittingColumns || section < 0 || section >= FileTableModel::columnTotal ||
        section == FileTableModel::nameColumn) {
        return;
    }
    const auto& widths = columnWidths[section];
    m_wantedWidths[static_cast<std::size_t>(section)] = std::clamp(size, widths.minimum, widths.maximum);
    fitColumns();
}

// Wide enough for every column at its minimum: 160 + 65 + 100 + 95 = 420, plus the frame on both
// sides.
QSize FileTableView::minimumSizeHint() const
{
    int columns = 0;
    for (const auto& widths : columnWidths) {
        columns += widths.minimum;
    }
    return {columns + 2 * frameWidth(), QTableView::minimumSizeHint().height()};
}

void FileTableView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    fitColumns();
}

void FileTableView::fitColumns()
{
    // The name keeps at least its minimum: the other columns give way first,
    // the modified date, then the actions, then the size, each down to its
    // own minimum; only then does the table scroll sideways.
    const QScopedValueRollback fitting(m_fittingColumns, true);
    // Works on a copy, so the wanted widths survive a narrow window.
    std::array<int, 4> widths = m_wantedWidths;
    const int available = viewport()->width();
    const auto others = [&widths] {
        int sum = 0;
        for (int column = 0; column < FileTableModel::columnTotal; ++column) {
            if (column != FileTableModel::nameColumn) {
                sum += widths[static_cast<std::size_t>(column)];
            }
        }
        return sum;
    };
    // What the name lacks to reach its minimum; zero or less means there is room. With the ideal
    // widths the others take 80 + 130 + 110 = 320. At 600 available the shortfall is -120, nobody
    // gives and the name gets 280. At 420 it is 60: the date gives 30, the actions 15 and the size
    // 15, which leaves the name 160.
    int shortfall = columnWidths[FileTableModel::nameColumn].minimum - (available - others());
    for (const int column :
         {FileTableModel::modifiedColumn, FileTableModel::actionsColumn, FileTableModel::sizeColumn}) {
        auto& width = widths[static_cast<std::size_t>(column)];
        // The upper limit cannot be negative, as wanted widths are stored no smaller than their
        // minimum; std::clamp requires that.
        const int give = std::clamp(shortfall, 0, width - columnWidths[column].minimum);
        width -= give;
        shortfall -= give;
    }
    // The sum is taken again with the reduced widths. Below 420 the name stays at 160 and the
    // table becomes wider than its viewport.
    widths[FileTableModel::nameColumn] =
        std::max(columnWidths[FileTableModel::nameColumn].minimum, available - others());
    auto* header = horizontalHeader();
    for (int column = 0; column < FileTableModel::columnTotal; ++column) {
        if (header->sectionSize(column) != widths[static_cast<std::size_t>(column)]) {
            header->resizeSection(column, widths[static_cast<std::size_t>(column)]);
        }
    }
}

void FileTableView::sortByColumn(int column)
{
    const auto key = FileTableModel::sortKeyOf(column);
    if (!key) {
        // The actions column has no key, but the click has already moved the header's indicator,
        // so it is put back.
        showSortOrder();
        return;
    }
    // A click on the leading column turns its order round; a click on another
    // puts that column first, ascending, ahead of the earlier ones.
    auto order = m_pane.sortOrder();
    // Starting from name ascending, a click on size gives size ascending, then name ascending; a
    // second click on size turns just the first entry to descending. Names thus still decide
    // between equal sizes.
    if (!order.empty() && order.front().key == *key) {
        auto& first = order.front();
        first.order = first.order == SortComparator::Order::forward ? SortComparator::Order::reverse
                                                                    : SortComparator::Order::forward;
    } else {
        // Removing the key before it goes in front keeps it from standing in the order twice.
        std::erase_if(order, [&](const SortComparator& comparator) { return comparator.key == *key; });
        order.insert(order.begin(), SortComparator{*key, SortComparator::Order::forward});
    }
    m_pane.setSortOrder(std::move(order));
    showSortOrder();
}

// Shows the first comparator alone, as the header has one indicator; section -1 means none.
void FileTableView::showSortOrder()
{
    m_showingSortOrder = true;
    const auto& order = m_pane.sortOrder();
    if (order.empty()) {
        horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    } else {
        horizontalHeader()->setSortIndicator(
            FileTableModel::columnOf(order.front().key),
            order.front().order == SortComparator::Order::forward ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
    m_showingSortOrder = false;
}

void FileTableView::restoreSelection()
{
    // Changing the selection here triggers writeSelection. The guard has to cover the clearing
    // too, or hiding a row with the filter would erase the pane's selected id, and the row would
    // come back unselected.
    m_restoringSelection = true;
    const auto& id = m_pane.selectedItemID();
    const auto row = id ? m_model->rowOf(*id) : std::nullopt;
    if (row) {
        const auto index = m_model->index(*row, FileTableModel::nameColumn);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        // A selected row the filter hides stays selected in the pane.
        selectionModel()->clearSelection();
    }
    m_restoringSelection = false;
}

// Passes the user's selection on to the pane. The pane's change signal then leads back to
// restoreSelection, which finds the same row and, being guarded, writes nothing.
void FileTableView::writeSelection()
{
    if (m_restoringSelection) {
        return;
    }
    const auto rows = selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        m_pane.setSelectedItemID(std::nullopt);
    } else {
        m_pane.setSelectedItemID(m_model->itemAt(rows.front().row()).id());
    }
}

// In viewport coordinates, so the result holds until the table scrolls or its columns change.
QRect FileTableView::actionButtonRect(int row, std::size_t position) const
{
    return RowActionsDelegate::buttonRect(visualRect(m_model->index(row, FileTableModel::actionsColumn)), position);
}

// Gives null for a row outside the table or one without actions, so callers must test the result.
// Otherwise the menu belongs to the given parent, and its entries send the same signal as the
// row's buttons.
QMenu* FileTableView::makeRowMenu(int row, QWidget* parent)
{
    if (row < 0 || row >= m_model->rowCount()) {
        return nullptr;
    }
    const auto actions = m_rowActions->actionsAt(m_model->index(row, FileTableModel::actionsColumn));
    if (actions.empty()) {
        return nullptr;
    }
    auto* menu = new QMenu(parent);
    const auto item = m_model->itemAt(row);
    const auto accent = UiColors::accent(palette());
    for (const auto action : actions) {
        const auto color = action == RowActionsDelegate::Action::trash ? UiColors::red() : accent;
        const auto symbol = RowActionsDelegate::symbolOf(action, m_rowActions->side());
        auto* entry =
            menu->addAction(SymbolIcons::tinted(symbol, color), uiText(RowActionsDelegate::helpKeyOf(action)));
        // The item as it was when the menu opened, as a click on its button would take it.
        connect(entry, &QAction::triggered, this, [this, action, item] { emit actionRequested(action, item); });
    }
    return menu;
}

void FileTableView::showRowMenu()
{
    const auto rows = selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        return;
    }
    const int row = rows.front().row();
    auto* menu = makeRowMenu(row, this);
    if (menu == nullptr) {
        return;
    }
    // A new menu is made each time, so it deletes itself on closing instead of piling up under the
    // table.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Scrolling comes before the cell is measured, since it moves the rows and the menu would
    // otherwise open at the old place.
    scrollTo(m_model->index(row, FileTableModel::nameColumn));
    const auto cell = visualRect(m_model->index(row, FileTableModel::actionsColumn));
    menu->popup(viewport()->mapToGlobal(cell.bottomLeft()));
}

void FileTableView::contextMenuEvent(QContextMenuEvent* event)
{
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // The menu key also arrives as a key press, which opens the row's
        // menu; the platform's copy points at the mouse, not at the row.
        event->accept();
        return;
    }
    QTableView::contextMenuEvent(event);
}

void FileTableView::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    // Tab into a table with nothing selected: the row that shows the focus is
    // the one Return and the menu key act on.
    const auto reason = event->reason();
    // A mouse click picks its own row, so just Tab and Backtab are handled. The pane's id is asked
    // for, not the view's selection: an item hidden by the filter remains the selected one and is
    // not replaced by the first row.
    if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && !m_pane.selectedItemID() &&
        m_model->rowCount() > 0) {
        const auto current = currentIndex().isValid() ? currentIndex() : m_model->index(0, FileTableModel::nameColumn);
        // No guard is set here, so writeSelection stores this row in the pane like a choice by the
        // user.
        selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

void FileTableView::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    // A selected row looks the same with and without focus; the ring tells them apart.
    const auto current = currentIndex();
    if (!hasFocus() || !current.isValid()) {
        return;
    }
    // The ring spans the whole row, from the first column to the last, drawn over the finished
    // cells and drawn in by one pixel at each side.
    const auto first = visualRect(m_model->index(current.row(), 0));
    const auto last = visualRect(m_model->index(current.row(), FileTableModel::columnTotal - 1));
    QPainter painter(viewport());
    const bool selected = selectionModel()->isRowSelected(current.row(), {});
    const auto color = selected ? FocusRing::colorOnAccent(palette()) : FocusRing::color(palette());
    FocusRing::paint(&painter, first.united(last).adjusted(1, 0, -1, 0), color, 3.0);
}

void FileTableView::keyPressEvent(QKeyEvent* event)
{
    // Tested before the switch, so a menu key does not reach the table's own key handling.
    if (RowKeys::opensMenu(*event)) {
        showRowMenu();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return opens; it never copies a file.
        if (const auto item = m_pane.selectedItem(); item && (item->isParentDirectory() || item->isDirectory())) {
            emit activationRequested(*item);
            return;
        }
        break;
    case Qt::Key_Up:
        // At the top, Alt+Up falls through to the table's usual handling of the arrow key.
        if (event->modifiers().testFlag(Qt::AltModifier) && m_pane.canNavigateUp()) {
            // Holding the keys goes up once.
            if (!event->isAutoRepeat()) {
                emit goUpRequested();
            }
            // Repeats are swallowed as well; passed on, they would move the selection in the
            // folder just opened.
            return;
        }
        break;
    case Qt::Key_Backspace:
        if (m_pane.canNavigateUp()) {
            emit goUpRequested();
            return;
        }
        break;
    default:
        // The Delete key among them: only the trash button deletes.
        break;
    }
    // Whatever was not used above goes to the table, whose arrow keys change the selection and so
    // reach the pane through writeSelection.
    QTableView::keyPressEvent(event);
}

} // namespace quillmark
