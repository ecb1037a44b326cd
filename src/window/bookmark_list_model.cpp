/*
 * Presents the workspace's bookmarks to Qt views as a flat list. The model keeps no copy: a row
 * number is used directly as a position in AppState's list at the moment of the call. When the
 * bookmarks change, a reset makes attached views drop their indexes and read the rows again.
 */
#include "window/bookmark_list_model.hpp"

#include "workspace/app_state.hpp"
#include "workspace/utf8_qstring.hpp"

namespace quillmark {

BookmarkListModel::BookmarkListModel(AppState& appState, QObject* parent)
    : QAbstractListModel(parent), m_appState(appState)
{
    connect(&m_appState, &AppState::bookmarksChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int BookmarkListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is itself a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_appState.bookmarks().size());
}

QVariant BookmarkListModel::data(const QModelIndex& index, int role) const
{
    // This also turns away an index of another model and a row past the end, which would otherwise
    // read outside the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const auto& bookmark = m_appState.bookmarks()[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(bookmark.name);
    case kindRole:
        return qString(bookmark.storageProtocol.rawValue());
    case symbolRole:
        return qString(bookmark.storageProtocol.systemImage());
    case isDemoSandboxRole:
        return bookmark.storageProtocol == StorageProtocol::demoSandbox;
    default:
        return {};
    }
}

std::optional<ConnectionBookmark> BookmarkListModel::bookmark(const QModelIndex& index) const
{
    // A click or a menu beside every row asks with no index at all.
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return std::nullopt;
    }
    return m_appState.bookmarks()[static_cast<std::size_t>(index.row())];
}

} // namespace quillmark
