#pragma once

#include <array>

#include <QTableView>

class QMenu;

#include "storage/storage_item.hpp"
#include "window/row_actions_delegate.hpp"
#include "workspace/pane_side.hpp"

namespace quillmark {

class FileCellDelegate;
class FileTableModel;
class PaneState;

// The file table of one pane: the pane's display rows with one selected row
// bound to the pane's selectedItemID (kept by id across every reset), header
// clicks that write the pane's sort order, the row buttons, and the keys:
// Return opens a folder or the ".." row, Alt+Up and Backspace go up, and the
// menu key or Shift+F10 offers the selected row's buttons as a menu.
class FileTableView : public QTableView {
    Q_OBJECT

public:
    FileTableView(PaneState& pane, PaneSide side, QWidget* parent = nullptr);

    FileTableModel* fileModel() const { return m_model; }
    RowActionsDelegate* rowActions() const { return m_rowActions; }
    // The rectangle of a row's action button, in viewport coordinates.
    QRect actionButtonRect(int row, std::size_t position) const;
    // The selected row's buttons as menu items, in their order, each titled
    // with its help text; none for a row without buttons. The caller owns it.
    QMenu* makeRowMenu(int row, QWidget* parent);
    // Wide enough for every column at its minimum, so a narrow window takes
    // its room from the sidebar before the table scrolls sideways.
    QSize minimumSizeHint() const override;

signals:
    // A double-click on a name, or Return on a folder or the ".." row.
    void activationRequested(const quillmark::StorageItem& item);
    void goUpRequested();
    void actionRequested(quillmark::RowActionsDelegate::Action action, const quillmark::StorageItem& item);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setUpColumns();
    void clampSection(int section, int size);
    void fitColumns();
    void sortByColumn(int column);
    void showSortOrder();
    void restoreSelection();
    void writeSelection();
    void showRowMenu();

    PaneState& m_pane;
    FileTableModel* m_model;
    FileCellDelegate* m_cells;
    RowActionsDelegate* m_rowActions;
    // The widths the other columns have until the name would fall below its
    // minimum; the user's drags change them.
    std::array<int, 4> m_wantedWidths{};
    bool m_fittingColumns = false;
    bool m_restoringSelection = false;
    bool m_showingSortOrder = false;
};

} // namespace quillmark
