#include "storage/natural_order.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "support/listing_helpers.hpp"

namespace quillmark {
namespace {

using test::pathsOf;

StorageItem named(std::string name, bool isDirectory = false)
{
    auto path = "/" + name + (isDirectory ? "/" : "");
    return StorageItem(std::nullopt, std::move(name), std::move(path), isDirectory, false, 0, std::nullopt,
                       std::nullopt, std::nullopt);
}

TEST(NaturalOrder, ComparesNamesTheWayAFileBrowserDoes)
{
    struct Case {
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"file2", "file10"},       {"A.txt", "b.txt"}, {"a.txt", "B.txt"},    {"apple", "Zeta"},
        {"img9.png", "img10.png"}, {"v1.9", "v1.10"},  {"report", "report2"}, {"\xC3\xA9t\xC3\xA9", "f"},
    };
    for (const auto& [before, after] : cases) {
        EXPECT_LT(NaturalOrder::compare(before, after), 0) << before << " < " << after;
        EXPECT_GT(NaturalOrder::compare(after, before), 0) << after << " > " << before;
        EXPECT_TRUE(NaturalOrder::lessThan(before, after));
    }
    EXPECT_EQ(NaturalOrder::compare("README.md", "readme.md"), 0);
    EXPECT_EQ(NaturalOrder::compare("", ""), 0);
    EXPECT_LT(NaturalOrder::compare("", "a"), 0);
}

TEST(NaturalOrder, SortsFoldersFirstAndKeepsEqualNamesInPlace)
{
    std::vector<StorageItem> items{named("file10"), named("b.txt"),      named("zeta", true), named("A.txt"),
                                   named("file2"),  named("Beta", true), named("a.txt")};
    NaturalOrder::sortFoldersFirst(items);
    EXPECT_EQ(pathsOf(items),
              (std::vector<std::string>{"/Beta/", "/zeta/", "/A.txt", "/a.txt", "/b.txt", "/file2", "/file10"}));
}

// The sort orders by collation keys, most comparisons settled by their first
// bytes alone: it must agree with comparing the names themselves, also for
// names that share long beginnings, differ only in case or accents, or are
// empty.
TEST(NaturalOrder, SortingByKeysAgreesWithComparingNames)
{
    const char* stems[] = {"", "a", "A", "invoice-2024-", "Invoice-2024-", "\xC3\xA9t\xC3\xA9", "ete", "IMG_", "img_"};
    std::vector<StorageItem> items;
    for (int i = 0; i < 600; ++i) {
        const auto number = (i * 37) % 101;
        items.push_back(named(std::string(stems[i % 9]) + (i % 4 == 0 ? "" : std::to_string(number)), i % 7 == 0));
    }
    auto expected = items;
    std::stable_sort(expected.begin(), expected.end(), [](const StorageItem& a, const StorageItem& b) {
        if (a.isDirectory() != b.isDirectory()) {
            return a.isDirectory();
        }
        return NaturalOrder::lessThan(a.name(), b.name());
    });
    NaturalOrder::sortFoldersFirst(items);
    EXPECT_EQ(pathsOf(items), pathsOf(expected));

    // Ranks follow the same order, equal names sharing one: those the sort
    // left (items) and those collated afresh (expected, never sorted itself).
    std::reverse(items.begin(), items.end());
    for (const auto* listing : {&items, &expected}) {
        const auto ranks = NaturalOrder::nameRanks(*listing);
        for (std::size_t a = 0; a < listing->size(); a += 7) {
            for (std::size_t b = 0; b < listing->size(); b += 5) {
                const auto& left = (*listing)[a].name();
                const auto& right = (*listing)[b].name();
                const int order = NaturalOrder::compare(left, right);
                EXPECT_EQ(order < 0, ranks[a] < ranks[b]) << left << " / " << right;
                EXPECT_EQ(order == 0, ranks[a] == ranks[b]) << left << " / " << right;
            }
        }
    }
}

TEST(NaturalOrder, SortsFromSeveralThreadsAtOnce)
{
    std::vector<StorageItem> expected;
    for (int i = 0; i < 300; ++i) {
        expected.push_back(named("item" + std::to_string(i)));
    }
    std::vector<std::thread> threads;
    std::vector<std::vector<StorageItem>> results(8, std::vector<StorageItem>(expected.rbegin(), expected.rend()));
    for (auto& result : results) {
        threads.emplace_back([&result] { NaturalOrder::sortFoldersFirst(result); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto& result : results) {
        EXPECT_EQ(result, expected);
    }
}

} // namespace
} // namespace quillmark
