#include "storage/natural_order.hpp"

#include <algorithm>
#include <atomic>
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

    // The key's first eight bytes as one number that orders as the bytes do
    // (a shorter key padded with zeros, which sort first).
    std::uint64_t prefix(std::size_t index) const
    {
        const char* key = m_bytes.data() + m_offsets[index];
        std::uint64_t value = 0;
        std::size_t i = 0;
        for (; i < sizeof value && key[i] != '\0'; ++i) {
            value = (value << 8) | static_cast<unsigned char>(key[i]);
        }
        return i == 0 ? 0 : value << (8 * (sizeof value - i));
    }

    // Orders a run of item indices by key; equal keys keep their order.
    void sort(std::uint32_t* begin, std::uint32_t* end) const
    {
        // The prefixes lie side by side, so most comparisons touch no key.
        struct Entry {
            std::uint64_t prefix;
            std::uint32_t index;
        };
        std::vector<Entry> entries;
        entries.reserve(static_cast<std::size_t>(end - begin));
        for (auto* index = begin; index != end; ++index) {
            entries.push_back({prefix(*index), *index});
        }
        std::sort(entries.begin(), entries.end(), [this](const Entry& a, const Entry& b) {
            if (a.prefix != b.prefix) {
                return a.prefix < b.prefix;
            }
            // Equal prefixes with a NUL among them are equal keys.
            const int rest = (a.prefix & 0xff) == 0 ? 0 : compareFrom(a.index, b.index, sizeof a.prefix);
            return rest != 0 ? rest < 0 : a.index < b.index;
        });
        for (std::size_t i = 0; i < entries.size(); ++i) {
            begin[i] = entries[i].index;
        }
    }

private:
    int compareFrom(std::size_t a, std::size_t b, std::size_t offset) const
    {
        return std::strcmp(m_bytes.data() + m_offsets[a] + offset, m_bytes.data() + m_offsets[b] + offset);
    }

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
    const auto firstFile = std::stable_partition(order.begin(), order.end(),
                                                 [&](std::uint32_t index) { return items[index].isDirectory(); });
    const auto folderCount = static_cast<std::size_t>(firstFile - order.begin());
    {
        const SortKeys keys(items);
        keys.sort(order.data(), order.data() + folderCount);
        keys.sort(order.data() + folderCount, order.data() + order.size());
        // The sorted folders and files, merged by name, give every name its rank.
        static std::atomic<std::uint32_t> lastBatch{0};
        auto batch = lastBatch.fetch_add(1) + 1;
        if (batch == 0) { // wrapped around: 0 means none
            batch = lastBatch.fetch_add(1) + 1;
        }
        std::size_t folder = 0;
        std::size_t file = folderCount;
        std::uint32_t rank = 0;
        std::optional<std::uint32_t> previous;
        while (folder < folderCount || file < order.size()) {
            const bool takeFolder =
                file == order.size() || (folder < folderCount && keys.compare(order[folder], order[file]) <= 0);
            const auto next = takeFolder ? order[folder++] : order[file++];
            if (previous && keys.compare(*previous, next) != 0) {
                ++rank;
            }
            items[next].m_nameOrder = {batch, rank};
            previous = next;
        }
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
    // Items of one folder sort (every local listing) already know their ranks.
    const auto batch = items.empty() ? 0 : items.front().m_nameOrder.batch;
    if (batch != 0 && std::all_of(items.begin(), items.end(),
                                  [batch](const StorageItem& item) { return item.m_nameOrder.batch == batch; })) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            ranks[i] = items[i].m_nameOrder.rank;
        }
        return ranks;
    }
    const SortKeys keys(items);
    auto order = identityOrder(items.size());
    keys.sort(order.data(), order.data() + order.size());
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
