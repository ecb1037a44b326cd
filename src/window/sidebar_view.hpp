#pragma once

#include <optional>

#include <QWidget>

#include "storage/connection_bookmark.hpp"
#include "widgets/workspace_environment.hpp"
#include "workspace/pane_side.hpp"

class QButtonGroup;
class QLabel;
class QListView;
class QMenu;
class QModelIndex;
class QToolButton;

namespace quillmark {

class BookmarkListModel;

// The window's first column: which pane sidebar actions open into, the saved
// bookmarks (a click opens one there, a context menu offers the rest), and
// four quick actions. It keeps no state of its own: the pane choice is the
// window's, the bookmarks are the workspace's. What the window does for it,
// it asks for by signal.
class SidebarView : public QWidget {
    Q_OBJECT

public:
    enum class QuickAction { addConnection, mountLocalFolder, importSSHConfig, moreTools };

    explicit SidebarView(const WorkspaceEnvironment& environment, QWidget* parent = nullptr);

    // The pane the control shows as chosen; the window tells it its choice.
    PaneSide targetSide() const;
    void showTargetSide(PaneSide side);

    // The context menu of a bookmark row, in its order; the caller owns it.
    QMenu* makeBookmarkMenu(const QModelIndex& index, QWidget* parent);

signals:
    void openInSideRequested(PaneSide side);
    // Absent for a new bookmark.
    void editBookmarkRequested(const std::optional<ConnectionBookmark>& bookmark);
    void mountFolderRequested(PaneSide side);
    void importSSHConfigRequested();

protected:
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
    BookmarkListModel* m_model = nullptr;
    QButtonGroup* m_openIn = nullptr;
    QListView* m_bookmarks = nullptr;
    QList<QToolButton*> m_quickActions;
};

} // namespace quillmark
