#pragma once

#include <QWidget>

#include "workspace/pane_side.hpp"
#include "widgets/workspace_environment.hpp"

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QListView;
class QMenu;
class QModelIndex;
class QToolButton;

namespace quillmark {

class BookmarkListModel;
class DualPaneWorkspaceView;

// The window's first column: which pane sidebar actions open into, the saved
// bookmarks (a click opens one there, a context menu offers the rest), and
// four quick actions. It keeps no state of its own: the pane choice is the
// window's, the bookmarks are the workspace's.
class SidebarView : public QWidget {
    Q_OBJECT

public:
    enum class QuickAction { addConnection, mountLocalFolder, importSSHConfig, moreTools };

    SidebarView(const WorkspaceEnvironment& environment, DualPaneWorkspaceView& window, QWidget* parent = nullptr);

    // The context menu of a bookmark row, in its order; the caller owns it.
    QMenu* makeBookmarkMenu(const QModelIndex& index, QWidget* parent);

    // The parts, for the window's tests.
    QAbstractButton* openInButton(PaneSide side) const;
    QListView* bookmarkList() const { return m_bookmarks; }
    QToolButton* quickActionButton(QuickAction action) const;

protected:
    void changeEvent(QEvent* event) override;
    // Return or Space opens the list's current bookmark in the chosen pane;
    // the menu key or Shift+F10 opens its context menu.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeOpenInControl(QWidget* parent);
    QLabel* makeSectionHeader(const QString& text, QWidget* parent);
    QToolButton* makeQuickAction(QuickAction action, const char* symbol, const char* title, const char* help,
                                 QWidget* parent);
    void runQuickAction(QuickAction action);
    void openBookmark(const QModelIndex& index, PaneSide side);
    void showBookmarkMenu(const QPoint& position);
    void fitBookmarkList();
    void updateColors();

    AppState& m_appState;
    DualPaneWorkspaceView& m_window;
    BookmarkListModel* m_model = nullptr;
    QButtonGroup* m_openIn = nullptr;
    QListView* m_bookmarks = nullptr;
    QList<QLabel*> m_sectionHeaders;
    QList<QToolButton*> m_quickActions;
};

} // namespace quillmark
