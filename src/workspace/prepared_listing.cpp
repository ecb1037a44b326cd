#include "workspace/prepared_listing.hpp"

#include <algorithm>
#include <functional>
#include <string_view>

#include "workspace/natural_name_collator.hpp"
#include "workspace/utf8_qstring.hpp"

namespace quillmark {

namespace {

std::uint32_t idHash(const std::string& id)
{
    return static_cast<std::uint32_t>(std::hash<std::string_view>{}(id));
}

} // namespace

PreparedListing PreparedListing::prepare(std::vector<StorageItem> items, std::string filterText,
                                         std::vector<SortComparator> sortOrder)
{
    PreparedListing listing;
    listing.items = std::move(items);
    listing.lowercasedNames.reserve(listing.items.size());
    listing.nameSortKeys.reserve(listing.items.size());
    listing.idHashes.reserve(listing.items.size());
    for (const auto& item : listing.items) {
        const auto name = qString(item.name());
        listing.lowercasedNames.push_back(name.toLower());
        listing.nameSortKeys.push_back(NaturalNameCollator::sortKey(name));
        listing.idHashes.push_back(idHash(item.id()));
    }
    listing.displayIndices = listing.orderedIndices(filterText, sortOrder);
    listing.filterText = std::move(filterText);
    listing.sortOrder = std::move(sortOrder);
    return listing;
}

std::vector<std::size_t> PreparedListing::orderedIndices(const std::string& filter,
                                                         const std::vector<SortComparator>& order) const
{
    const auto needle = qString(filter).trimmed().toLower();
    std::vector<std::size_t> indices;
    indices.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (needle.isEmpty() || lowercasedNames[i].contains(needle, Qt::CaseSensitive)) {
            indices.push_back(i);
        }
    }
    if (order.empty()) {
        return indices;
    }
    const bool foldersFirst = order.front().key == SortComparator::Key::name;
    const auto compareUnder = [this](const SortComparator& comparator, std::size_t a, std::size_t b) {
        int result = 0;
        switch (comparator.key) {
        case SortComparator::Key::name:
            result = nameSortKeys[a].compare(nameSortKeys[b]);
            break;
        case SortComparator::Key::size:
            result = (items[a].size() > items[b].size()) - (items[a].size() < items[b].size());
            break;
        case SortComparator::Key::sortableModifiedTimeInterval: {
            const double left = items[a].sortableModifiedTimeInterval();
            const double right = items[b].sortableModifiedTimeInterval();
            result = (left > right) - (left < right);
            break;
        }
        }
        return comparator.order == SortComparator::Order::forward ? result : -result;
    };
    std::stable_sort(indices.begin(), indices.end(), [&](std::size_t a, std::size_t b) {
        if (foldersFirst && items[a].isDirectory() != items[b].isDirectory()) {
            return items[a].isDirectory();
        }
        for (const auto& comparator : order) {
            const int result = compareUnder(comparator, a, b);
            if (result != 0) {
                return result < 0;
            }
        }
        return nameSortKeys[a].compare(nameSortKeys[b]) < 0;
    });
    return indices;
}

std::optional<std::size_t> PreparedListing::indexOf(const std::string& id) const
{
    const auto hash = idHash(id);
    for (auto found = std::find(idHashes.begin(), idHashes.end(), hash); found != idHashes.end();
         found = std::find(found + 1, idHashes.end(), hash)) {
        const auto index = static_cast<std::size_t>(found - idHashes.begin());
        if (items[index].id() == id) {
            return index;
        }
    }
    return std::nullopt;
}

} // namespace quillmark
