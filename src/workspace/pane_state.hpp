#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "storage/storage_item.hpp"
#include "storage/uuid.hpp"
#include "workspace/pane_side.hpp"
#include "workspace/path_component.hpp"
#include "workspace/prepared_listing.hpp"
#include "workspace/sort_comparator.hpp"

namespace quillmark {

// The observable state of one pane. It derives its breadcrumbs and display
// rows from its fields inside the setters that change them; it does no I/O.
// A setter emits its signal only when the value changed (pathComponents on
// every set). Lives on the GUI thread.
class PaneState : public QObject {
    Q_OBJECT

public:
    PaneState(PaneSide side, std::optional<Uuid> selectedBookmarkID, QObject* parent = nullptr);

    PaneSide side() const { return m_side; }
    const std::optional<Uuid>& selectedBookmarkID() const { return m_selectedBookmarkID; }
    const std::string& currentPath() const { return m_currentPath; }
    const std::vector<StorageItem>& items() const { return m_listing.items; }
    const std::string& filterText() const { return m_filterText; }
    const std::vector<SortComparator>& sortOrder() const { return m_sortOrder; }
    const std::optional<std::string>& selectedItemID() const { return m_selectedItemID; }
    bool isLoading() const { return m_isLoading; }
    bool hasLoadedOnce() const { return m_hasLoadedOnce; }
    const std::optional<std::string>& errorMessage() const { return m_errorMessage; }
    const std::vector<PathComponent>& pathComponents() const { return m_pathComponents; }

    // The file table's rows: ".." first below the root, then the filtered,
    // sorted items. Read by row to avoid copying large listings.
    std::size_t displayItemCount() const;
    const StorageItem& displayItemAt(std::size_t row) const;
    std::vector<StorageItem> displayItems() const;
    // The display row of the item with this id, if one is shown.
    std::optional<std::size_t> displayRowOf(const std::string& id) const;

    bool canNavigateUp() const { return m_pathComponents.size() > 1; }
    std::optional<std::string> parentPath() const;
    std::optional<StorageItem> selectedItem() const;

    void setSelectedBookmarkID(std::optional<Uuid> id);
    void setCurrentPath(std::string path);
    void setItems(std::vector<StorageItem> items);
    // A listing prepared off the GUI thread: it is swapped in, and its rows'
    // order is kept when the filter and sort are still those it was made under.
    // Gives back the listing it replaced, which the caller may free elsewhere
    // (a large one takes a while to free).
    PreparedListing setListing(PreparedListing listing);
    void setFilterText(std::string text);
    void setSortOrder(std::vector<SortComparator> order);
    void setSelectedItemID(std::optional<std::string> id);
    void setIsLoading(bool loading);
    void setHasLoadedOnce(bool loaded);
    void setErrorMessage(std::optional<std::string> message);

signals:
    void selectedBookmarkIDChanged();
    void currentPathChanged();
    void itemsChanged();
    void filterTextChanged();
    void sortOrderChanged();
    void selectedItemIDChanged();
    void isLoadingChanged();
    void hasLoadedOnceChanged();
    void errorMessageChanged();
    void pathComponentsChanged();
    // Sent before the rows that displayItemCount/displayItemAt give change,
    // and displayItemsChanged once they have: a model resets between the two.
    void displayItemsAboutToChange();
    void displayItemsChanged();

private:
    void recomputePathComponents();
    void rebuildDisplayItems();
    // Stores the display order, with the ".." row the current path asks for.
    void storeDisplayRows(std::vector<std::size_t> indices);
    // The ".." row the current path asks for.
    std::optional<StorageItem> parentRowForCurrentPath() const;
    void announceDisplayChange();
    void finishDisplayChange();

    PaneSide m_side;
    std::optional<Uuid> m_selectedBookmarkID;
    std::string m_currentPath = "/";
    // The items with their lower-cased names and sort keys, computed once per
    // listing so that a filter keystroke or a sort change collates nothing.
    PreparedListing m_listing;
    std::string m_filterText;
    std::vector<SortComparator> m_sortOrder{SortComparator{}};
    std::optional<std::string> m_selectedItemID;
    bool m_isLoading = false;
    bool m_hasLoadedOnce = false;
    std::optional<std::string> m_errorMessage;
    std::vector<PathComponent> m_pathComponents;

    std::optional<StorageItem> m_parentRow;
    std::vector<std::size_t> m_displayIndices;
    bool m_itemsChangedSinceDisplay = true;
    bool m_displayChangeAnnounced = false;
};

} // namespace quillmark
