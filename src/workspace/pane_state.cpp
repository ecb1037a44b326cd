#include "workspace/pane_state.hpp"

#include <algorithm>

#include "workspace/natural_name_collator.hpp"

namespace quillmark {

namespace {

template <typename T> bool assignIfChanged(T& field, T value)
{
    if (field == value) {
        return false;
    }
    field = std::move(value);
    return true;
}

QString qString(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

PaneState::PaneState(PaneSide side, std::optional<Uuid> selectedBookmarkID, QObject* parent)
    : QObject(parent), m_side(side), m_selectedBookmarkID(selectedBookmarkID)
{
    recomputePathComponents();
    rebuildDisplayItems();
}

std::size_t PaneState::displayItemCount() const
{
    return m_displayIndices.size() + (m_parentRow ? 1 : 0);
}

const StorageItem& PaneState::displayItemAt(std::size_t row) const
{
    if (m_parentRow) {
        return row == 0 ? *m_parentRow : m_items[m_displayIndices[row - 1]];
    }
    return m_items[m_displayIndices[row]];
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

std::optional<std::string> PaneState::parentPath() const
{
    if (m_pathComponents.size() < 2) {
        return std::nullopt;
    }
    return m_pathComponents[m_pathComponents.size() - 2].fullPath;
}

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
    const bool changed = assignIfChanged(m_currentPath, std::move(path));
    recomputePathComponents();
    rebuildDisplayItems();
    if (changed) {
        emit currentPathChanged();
    }
}

void PaneState::setItems(std::vector<StorageItem> items)
{
    const bool changed = assignIfChanged(m_items, std::move(items));
    if (changed) {
        rebuildItemKeys();
        m_itemsChangedSinceDisplay = true;
    }
    rebuildDisplayItems();
    if (changed) {
        emit itemsChanged();
    }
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

void PaneState::rebuildItemKeys()
{
    m_lowercasedNames.clear();
    m_nameSortKeys.clear();
    m_lowercasedNames.reserve(m_items.size());
    m_nameSortKeys.reserve(m_items.size());
    for (const auto& item : m_items) {
        const auto name = qString(item.name());
        m_lowercasedNames.push_back(name.toLower());
        m_nameSortKeys.push_back(NaturalNameCollator::sortKey(name));
    }
}

std::vector<std::size_t> PaneState::filteredIndices() const
{
    const auto needle = qString(m_filterText).trimmed().toLower();
    std::vector<std::size_t> indices;
    indices.reserve(m_items.size());
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (needle.isEmpty() || m_lowercasedNames[i].contains(needle, Qt::CaseSensitive)) {
            indices.push_back(i);
        }
    }
    return indices;
}

void PaneState::sortIndices(std::vector<std::size_t>& indices) const
{
    if (m_sortOrder.empty()) {
        return;
    }
    const bool foldersFirst = m_sortOrder.front().key == SortComparator::Key::name;
    const auto compareUnder = [this](const SortComparator& comparator, std::size_t a, std::size_t b) {
        int result = 0;
        switch (comparator.key) {
        case SortComparator::Key::name:
            result = m_nameSortKeys[a].compare(m_nameSortKeys[b]);
            break;
        case SortComparator::Key::size:
            result = (m_items[a].size() > m_items[b].size()) - (m_items[a].size() < m_items[b].size());
            break;
        case SortComparator::Key::sortableModifiedTimeInterval: {
            const double left = m_items[a].sortableModifiedTimeInterval();
            const double right = m_items[b].sortableModifiedTimeInterval();
            result = (left > right) - (left < right);
            break;
        }
        }
        return comparator.order == SortComparator::Order::forward ? result : -result;
    };
    std::stable_sort(indices.begin(), indices.end(), [&](std::size_t a, std::size_t b) {
        if (foldersFirst && m_items[a].isDirectory() != m_items[b].isDirectory()) {
            return m_items[a].isDirectory();
        }
        for (const auto& comparator : m_sortOrder) {
            const int result = compareUnder(comparator, a, b);
            if (result != 0) {
                return result < 0;
            }
        }
        return m_nameSortKeys[a].compare(m_nameSortKeys[b]) < 0;
    });
}

void PaneState::rebuildDisplayItems()
{
    auto indices = filteredIndices();
    sortIndices(indices);
    std::optional<StorageItem> parentRow;
    if (const auto parent = parentPath()) {
        parentRow = StorageItem::parentDirectory(*parent);
    }
    const bool changed = m_itemsChangedSinceDisplay || indices != m_displayIndices || parentRow != m_parentRow;
    m_displayIndices = std::move(indices);
    m_parentRow = std::move(parentRow);
    m_itemsChangedSinceDisplay = false;
    if (changed) {
        emit displayItemsChanged();
    }
}

} // namespace quillmark
