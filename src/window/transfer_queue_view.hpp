#pragma once

#include <QWidget>

#include "widgets/workspace_environment.hpp"

class QFrame;
class QLabel;
class QListView;
class QModelIndex;
class QStackedWidget;
class QToolButton;

namespace quillmark {

class TransferListModel;
class TransferRowDelegate;

// The transfer drawer under the panes: a header with the count and the
// button that clears finished transfers, then one row per transfer, newest
// first, or two lines that say how to start one. It keeps no state of its
// own: the rows are the workspace's, and both actions go to AppState.
class TransferQueueView : public QWidget {
    Q_OBJECT

public:
    explicit TransferQueueView(const WorkspaceEnvironment& environment, QWidget* parent = nullptr);

    // The parts, for the window's tests.
    TransferListModel* model() const { return m_model; }
    TransferRowDelegate* rowDelegate() const { return m_delegate; }

protected:
    // Return or Space on the focused row cancels its transfer, as its button does.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The title, the count and the clear button.
    QWidget* buildHeader();
    QWidget* buildList();
    // Two lines that say how to start a transfer.
    QWidget* buildEmptyState();
    void cancelTransferAt(const QModelIndex& index);
    void updateHeader();
    void tintDivider();

    AppState& m_appState;
    TransferListModel* m_model = nullptr;
    TransferRowDelegate* m_delegate = nullptr;
    QWidget* m_header = nullptr;
    QFrame* m_divider = nullptr;
    QLabel* m_count = nullptr;
    QToolButton* m_clear = nullptr;
    QStackedWidget* m_content = nullptr;
    QListView* m_list = nullptr;
    QWidget* m_empty = nullptr;
};

} // namespace quillmark
