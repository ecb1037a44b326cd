/*
 * Keeps a pane's rows as indices into one listing, plus an optional ".." row held apart, so
 * filtering and sorting leave the items where they are. Setters compare before storing, and those
 * touching the path, listing, filter or sort then bring the derived rows up to date. Rows change
 * in storeDisplayRows, or in setCurrentPath when only the parent row differs, and both bracket the
 * change between an about-to-change and a changed signal. A flag records that the first signal is
 * out, which lets setListing announce early without the notice being sent twice.
 */
#include "workspace/pane_state.hpp"

#include <algorithm>

namespace quillmark {

namespace {

// Reports whether the value differed, which the setters use to decide on their signal. An equal
// value leaves the field untouched.
template <typename T> bool assignIfChanged(T& field, T value)
{
    if (field == value) {
        return false;
    }
    field = std::move(value);
    return true;
}

} // namespace

PaneState::PaneState(PaneSide side, std::optional<Uuid> selectedBookmarkID, QObject* parent)
    : QObject(parent), m_side(side), m_selectedBookmarkID(selectedBookmarkID)
{
    // The parent row is worked out from the path components, so these have to exist before the
    // rows are built.
    recomputePathComponents();
    rebuildDisplayItems();
}

std::size_t PaneState::displayItemCount() const
{
    return m_displayIndices.size() + (m_parentRow ? 1 : 0);
}

// The caller must keep row below displayItemCount(), as no range check is made. With a parent row,
// row 0 is ".." and row 3 reads m_displayIndices[2]. The reference lasts only until the rows or
// the listing change.
const StorageItem& PaneState::displayItemAt(std::size_t row) const
{
    if (m_parentRow) {
        return row == 0 ? *m_parentRow : m_listing.items[m_displayIndices[row - 1]];
    }
    return m_listing.items[m_displayIndices[row]];
}

std::vector<StorageItem> PaneState::displayItems() const
{
    std::vector<StorageItem> rows;
    rows.reserve(displayItemCount());
    for (std::size_t row = 0; row < displayItemCount(); ++row) {
        rows.push_back(displayItemAt(row));
    }
    return rows;
}

std::optional<std::size_t> PaneState::displayRowOf(const std::string& id) const
{
    const std::size_t offset = m_parentRow ? 1 : 0;
    if (m_parentRow && m_parentRow->id() == id) {
        return 0;
    }
    // Find the item by its id's hash, then its place among the display
    // order's indices: two scans of small values lying side by side.
    const auto index = m_listing.indexOf(id);
    if (!index) {
        return std::nullopt;
    }
    const auto shown = std::find(m_displayIndices.begin(), m_displayIndices.end(), *index);
    if (shown == m_displayIndices.end()) {
        return std::nullopt;
    }
    return offset + static_cast<std::size_t>(shown - m_displayIndices.begin());
}

// The last component is the current folder, so the one before it is the parent: "/docs/img/" gives
// "/docs/". The root has a single component and no parent.
std::optional<std::string> PaneState::parentPath() const
{
    if (m_pathComponents.size() < 2) {
        return std::nullopt;
    }
    return m_pathComponents[m_pathComponents.size() - 2].fullPath;
}

// Looks only among the shown rows: an item that the filter hides gives nothing, though its id
// stays selected.
std::optional<StorageItem> PaneState::selectedItem() const
{
    if (!m_selectedItemID) {
        return std::nullopt;
    }
    for (std::size_t row = 0; row < displayItemCount(); ++row) {
        if (displayItemAt(row).id() == *m_selectedItemID) {
            return displayItemAt(row);
        }
    }
    return std::nullopt;
}

void PaneState::setSelectedBookmarkID(std::optional<Uuid> id)
{
    if (assignIfChanged(m_selectedBookmarkID, id)) {
        emit selectedBookmarkIDChanged();
    }
}

void PaneState::setCurrentPath(std::string path)
{
    // The path a pane already shows changes nothing; a new path changes only
    // the ".." row, so the listing being left is not filtered or sorted again.
    if (!assignIfChanged(m_currentPath, std::move(path))) {
        return;
    }
    recomputePathComponents();
    if (auto parentRow = parentRowForCurrentPath(); parentRow != m_parentRow) {
        announceDisplayChange();
        m_parentRow = std::move(parentRow);
        finishDisplayChange();
    }
    // Sent last, so that its receivers find the components and the parent row already updated.
    emit currentPathChanged();
}

void PaneState::setItems(std::vector<StorageItem> items)
{
    if (m_listing.items == items) {
        rebuildDisplayItems();
        return;
    }
    setListing(PreparedListing::prepare(std::move(items), m_filterText, m_sortOrder));
}

PreparedListing PaneState::setListing(PreparedListing listing)
{
    if (m_listing.items == listing.items) {
        rebuildDisplayItems();
        return listing;
    }
    // The indices are taken out before the swap, because afterwards listing holds the old
    // contents. They are usable only if filter and sort have not changed since preparation;
    // otherwise the rows are ordered afresh here.
    auto indices = std::move(listing.displayIndices);
    const bool ordered = listing.filterText == m_filterText && listing.sortOrder == m_sortOrder;
    // The shown rows read the listing: the notice goes out before it is swapped.
    announceDisplayChange();
    std::swap(m_listing, listing);
    m_itemsChangedSinceDisplay = true;
    storeDisplayRows(ordered ? std::move(indices) : m_listing.orderedIndices(m_filterText, m_sortOrder));
    emit itemsChanged();
    return listing;
}

void PaneState::setFilterText(std::string text)
{
    const bool changed = assignIfChanged(m_filterText, std::move(text));
    rebuildDisplayItems();
    if (changed) {
        emit filterTextChanged();
    }
}

void PaneState::setSortOrder(std::vector<SortComparator> order)
{
    const bool changed = assignIfChanged(m_sortOrder, std::move(order));
    rebuildDisplayItems();
    if (changed) {
        emit sortOrderChanged();
    }
}

void PaneState::setSelectedItemID(std::optional<std::string> id)
{
    if (assignIfChanged(m_selectedItemID, std::move(id))) {
        emit selectedItemIDChanged();
    }
}

void PaneState::setIsLoading(bool loading)
{
    if (assignIfChanged(m_isLoading, loading)) {
        emit isLoadingChanged();
    }
}

void PaneState::setHasLoadedOnce(bool loaded)
{
    if (assignIfChanged(m_hasLoadedOnce, loaded)) {
        emit hasLoadedOnceChanged();
    }
}

void PaneState::setErrorMessage(std::optional<std::string> message)
{
    if (assignIfChanged(m_errorMessage, std::move(message))) {
        emit errorMessageChanged();
    }
}

// Splits the path at slashes and drops empty pieces: "/docs//img/" becomes "/", "/docs/" and
// "/docs/img/". The root is put in first, so the list is never empty.
void PaneState::recomputePathComponents()
{
    std::vector<PathComponent> components{{"/", "/"}};
    std::string accumulated;
    std::size_t start = 0;
    while (start <= m_currentPath.size()) {
        auto end = m_currentPath.find('/', start);
        if (end == std::string::npos) {
            end = m_currentPath.size();
        }
        if (end > start) {
            const auto piece = m_currentPath.substr(start, end - start);
            accumulated += "/" + piece;
            components.push_back({piece, accumulated + "/"});
        }
        start = end + 1;
    }
    m_pathComponents = std::move(components);
    emit pathComponentsChanged();
}

void PaneState::rebuildDisplayItems()
{
    storeDisplayRows(m_listing.orderedIndices(m_filterText, m_sortOrder));
}

void PaneState::storeDisplayRows(std::vector<std::size_t> indices)
{
    auto parentRow = parentRowForCurrentPath();
    // Equal indices do not prove equal rows, since {0, 1} can point into a new listing; the two
    // flags force the update then, and when the first signal is already out.
    if (!m_displayChangeAnnounced && !m_itemsChangedSinceDisplay && indices == m_displayIndices &&
        parentRow == m_parentRow) {
        return;
    }
    announceDisplayChange();
    m_displayIndices = std::move(indices);
    m_parentRow = std::move(parentRow);
    m_itemsChangedSinceDisplay = false;
    finishDisplayChange();
}

std::optional<StorageItem> PaneState::parentRowForCurrentPath() const
{
    if (const auto parent = parentPath()) {
        return StorageItem::parentDirectory(*parent);
    }
    return std::nullopt;
}

void PaneState::announceDisplayChange()
{
    if (!m_displayChangeAnnounced) {
        m_displayChangeAnnounced = true;
        emit displayItemsAboutToChange();
    }
}

void PaneState::finishDisplayChange()
{
    if (m_displayChangeAnnounced) {
        m_displayChangeAnnounced = false;
        emit displayItemsChanged();
    }
}

} // namespace quillmark
