#pragma once

#include <optional>

#include <QAbstractListModel>

#include "storage/connection_bookmark.hpp"

namespace quillmark {

class AppState;

// The saved bookmarks in the workspace's order, read straight from
// AppState. The list is short and changes as a whole (save, delete, import),
// so each change is one reset.
class BookmarkListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        // Qt::DisplayRole is the bookmark's name.
        kindRole = Qt::UserRole + 1,
        symbolRole,
        isDemoSandboxRole,
    };

    explicit BookmarkListModel(AppState& appState, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The bookmark a row shows; absent for an index of no row.
    std::optional<ConnectionBookmark> bookmark(const QModelIndex& index) const;

private:
    AppState& m_appState;
};

} // namespace quillmark
