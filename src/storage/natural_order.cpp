#include "storage/natural_order.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <memory>
#include <string_view>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

namespace quillmark {

namespace {

// Made once; ICU's collators are safe to share for their const operations.
const icu::Collator* collator()
{
    static const std::unique_ptr<icu::Collator> shared = [] {
        // The C locale reaches ICU as en_US_POSIX, whose collation puts every
        // capital before every small letter; the root order is the neutral one.
        const auto& user = icu::Locale::getDefault();
        const bool posix = std::string_view(user.getVariant()) == "POSIX";
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(
            icu::Collator::createInstance(posix ? icu::Locale::getRoot() : user, status));
        if (U_FAILURE(status) || made == nullptr) {
            status = U_ZERO_ERROR;
            made.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        }
        if (made != nullptr) {
            // Secondary strength ignores case but keeps accents apart.
            made->setStrength(icu::Collator::SECONDARY);
            made->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        }
        return made;
    }();
    return shared.get();
}

} // namespace

int NaturalOrder::compare(std::string_view a, std::string_view b)
{
    const auto* shared = collator();
    if (shared != nullptr) {
        UErrorCode status = U_ZERO_ERROR;
        const auto result =
            shared->compareUTF8(icu::StringPiece(a.data(), static_cast<std::int32_t>(a.size())),
                                icu::StringPiece(b.data(), static_cast<std::int32_t>(b.size())), status);
        if (U_SUCCESS(status)) {
            return static_cast<int>(result);
        }
    }
    // Without collation data, plain byte order still gives a stable, total order.
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

namespace {

// The collation keys of a list of names, computed once each and kept side by
// side in one buffer: comparing two keys is a byte comparison.
class SortKeys {
public:
    explicit SortKeys(const std::vector<StorageItem>& items)
    {
        const auto* shared = collator();
        m_offsets.reserve(items.size() + 1);
        m_bytes.reserve(items.size() * 24);
        icu::UnicodeString text;
        for (const auto& item : items) {
            m_offsets.push_back(static_cast<std::uint32_t>(m_bytes.size()));
            const auto& name = item.name();
            if (shared == nullptr) {
                m_bytes.insert(m_bytes.end(), name.begin(), name.end());
                m_bytes.push_back('\0');
                continue;
            }
            text = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<std::int32_t>(name.size())));
            const auto start = m_bytes.size();
            std::size_t room = name.size() * 3 + 16;
            for (;;) {
                m_bytes.resize(start + room);
                const auto needed = static_cast<std::size_t>(shared->getSortKey(
                    text, reinterpret_cast<std::uint8_t*>(m_bytes.data() + start), static_cast<std::int32_t>(room)));
                if (needed <= room) {
                    // The key ends in its own NUL, and holds no other.
                    m_bytes.resize(start + needed);
                    break;
                }
                room = needed;
            }
        }
    }

    int compare(std::size_t a, std::size_t b) const
    {
        return std::strcmp(m_bytes.data() + m_offsets[a], m_bytes.data() + m_offsets[b]);
    }

private:
    std::vector<char> m_bytes;
    std::vector<std::uint32_t> m_offsets;
};

std::vector<std::uint32_t> identityOrder(std::size_t count)
{
    std::vector<std::uint32_t> order(count);
    for (std::size_t i = 0; i < count; ++i) {
        order[i] = static_cast<std::uint32_t>(i);
    }
    return order;
}

} // namespace

void NaturalOrder::sortFoldersFirst(std::vector<StorageItem>& items)
{
    auto order = identityOrder(items.size());
    {
        const SortKeys keys(items);
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            if (items[a].isDirectory() != items[b].isDirectory()) {
                return items[a].isDirectory();
            }
            return keys.compare(a, b) < 0;
        });
    }
    std::vector<StorageItem> sorted;
    sorted.reserve(items.size());
    for (const auto index : order) {
        sorted.push_back(std::move(items[index]));
    }
    items = std::move(sorted);
}

std::vector<std::uint32_t> NaturalOrder::nameRanks(const std::vector<StorageItem>& items)
{
    std::vector<std::uint32_t> ranks(items.size());
    const auto folderCount = static_cast<std::size_t>(
        std::find_if(items.begin(), items.end(), [](const StorageItem& item) { return !item.isDirectory(); }) -
        items.begin());
    // A listing that already comes folders first in natural order (every
    // local folder does) is ranked by merging its two runs: one comparison
    // per item and no collation keys.
    bool ordered = std::none_of(items.begin() + static_cast<std::ptrdiff_t>(folderCount), items.end(),
                                [](const StorageItem& item) { return item.isDirectory(); });
    for (std::size_t i = 1; ordered && i < items.size(); ++i) {
        ordered = i == folderCount || compare(items[i - 1].name(), items[i].name()) <= 0;
    }
    if (ordered) {
        std::size_t folder = 0;
        std::size_t file = folderCount;
        std::uint32_t rank = 0;
        std::optional<std::size_t> previous;
        while (folder < folderCount || file < items.size()) {
            std::size_t next = 0;
            if (file == items.size() ||
                (folder < folderCount && compare(items[folder].name(), items[file].name()) <= 0)) {
                next = folder++;
            } else {
                next = file++;
            }
            if (previous && compare(items[*previous].name(), items[next].name()) != 0) {
                ++rank;
            }
            ranks[next] = rank;
            previous = next;
        }
        return ranks;
    }
    const SortKeys keys(items);
    auto order = identityOrder(items.size());
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return keys.compare(a, b) < 0; });
    std::uint32_t rank = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && keys.compare(order[i - 1], order[i]) != 0) {
            ++rank;
        }
        ranks[order[i]] = rank;
    }
    return ranks;
}

} // namespace quillmark
