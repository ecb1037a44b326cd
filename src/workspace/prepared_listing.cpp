/*
 * Collates names once and afterwards works on numbers. prepare fills the ranks and id hashes, then
 * calls orderedIndices, which filters and sorts indices while the items stay where they are; later
 * calls with another filter or sort reuse the same ranks. nameRanks and idHashes run parallel to
 * items, so changing items without preparing again would break both orderedIndices and indexOf.
 */
#include "workspace/prepared_listing.hpp"

#include <algorithm>
#include <functional>
#include <string_view>

#include <QString>

#include "storage/natural_order.hpp"
#include "workspace/utf8_qstring.hpp"

namespace quillmark {

namespace {

// Different ids can share these 32 bits, so a match is a hint that indexOf confirms against the id
// itself.
std::uint32_t idHash(const std::string& id)
{
    return static_cast<std::uint32_t>(std::hash<std::string_view>{}(id));
}

bool isAscii(std::string_view text)
{
    // Where char is signed, a byte such as 0xC3 is negative and would pass as ASCII without the
    // cast.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether the lower-cased text holds the lower-case ASCII needle.
bool containsIgnoringAsciiCase(std::string_view text, std::string_view needle)
{
    return std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                       [](char a, char b) { return asciiLower(a) == b; }) != text.end();
}

// Matches names against a filter without keeping a lower-cased copy of each:
// an ASCII name and filter compare byte by byte, any other pair through Qt's
// lower-casing, as before.
class NameFilter {
public:
    explicit NameFilter(const std::string& filter)
        : m_needle(qString(filter).trimmed().toLower()), m_utf8(m_needle.toStdString()), m_ascii(isAscii(m_utf8))
    {
    }

    bool isEmpty() const { return m_needle.isEmpty(); }

    bool matches(const std::string& name) const
    {
        if (m_ascii && isAscii(name)) {
            return containsIgnoringAsciiCase(name, m_utf8);
        }
        return qString(name).toLower().contains(m_needle, Qt::CaseSensitive);
    }

private:
    // Members are initialised in declaration order, each from the one before: reordering the
    // fields would read m_needle or m_utf8 before it is built.
    QString m_needle;
    std::string m_utf8;
    bool m_ascii;
};

} // namespace

PreparedListing PreparedListing::prepare(std::vector<StorageItem> items, std::string filterText,
                                         std::vector<SortComparator> sortOrder)
{
    PreparedListing listing;
    listing.items = std::move(items);
    listing.nameRanks = NaturalOrder::nameRanks(listing.items);
    listing.idHashes.reserve(listing.items.size());
    for (const auto& item : listing.items) {
        listing.idHashes.push_back(idHash(item.id()));
    }
    // Ordering needs the ranks above, and the filter and sort must be read before they are moved
    // into the listing.
    listing.displayIndices = listing.orderedIndices(filterText, sortOrder);
    listing.filterText = std::move(filterText);
    listing.sortOrder = std::move(sortOrder);
    return listing;
}

std::vector<std::size_t> PreparedListing::orderedIndices(const std::string& filter,
                                                         const std::vector<SortComparator>& order) const
{
    const NameFilter nameFilter(filter);
    std::vector<std::size_t> indices;
    indices.reserve(nameFilter.isEmpty() ? items.size() : 0);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (nameFilter.isEmpty() || nameFilter.matches(items[i].name())) {
            indices.push_back(i);
        }
    }
    // With no comparators the listing order stands, without folders being put first.
    if (order.empty()) {
        return indices;
    }
    const bool foldersFirst = order.front().key == SortComparator::Key::name;
    const auto compareUnder = [this](const SortComparator& comparator, std::size_t a, std::size_t b) {
        int result = 0;
        switch (comparator.key) {
        case SortComparator::Key::name:
            // Subtracting two tests gives 1, 0 or -1: ranks 7 and 3 give 1 - 0 = 1, which a
            // reverse order turns into -1. Subtracting the unsigned ranks directly would wrap
            // round.
            result = (nameRanks[a] > nameRanks[b]) - (nameRanks[a] < nameRanks[b]);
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
    const auto before = [&](std::size_t a, std::size_t b) {
        // Decided before the direction is looked at, so folders stay first even when names run in
        // reverse.
        if (foldersFirst && items[a].isDirectory() != items[b].isDirectory()) {
            return items[a].isDirectory();
        }
        for (const auto& comparator : order) {
            const int result = compareUnder(comparator, a, b);
            if (result != 0) {
                return result < 0;
            }
        }
        // Items that tie under the comparators fall back to ascending name, even when the column
        // runs in reverse; equal ranks keep listing order through the stable sort.
        return nameRanks[a] < nameRanks[b];
    };
    // A listing that comes in the order asked for (a local folder by name) is not sorted again.
    if (!std::is_sorted(indices.begin(), indices.end(), before)) {
        std::stable_sort(indices.begin(), indices.end(), before);
    }
    return indices;
}

std::optional<std::size_t> PreparedListing::indexOf(const std::string& id) const
{
    const auto hash = idHash(id);
    // The search resumes one past a false match, so a colliding hash hides nothing: it goes on
    // until an id matches or the hashes run out.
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
