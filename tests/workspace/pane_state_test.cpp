/*
 * Checks how a pane turns a listing, a path, a filter and a sort order into the rows it shows.
 * Rows are built in memory, handed to the pane, and read back through the display items, which are
 * the filtered and sorted listing with a ".." row in front whenever the path has a parent. Signal
 * spies count the notifications, since an unchanged value must stay quiet. The steps within a test
 * build on each other: a filter, sort order or path stays in force until the test sets another.
 */
#include "workspace/pane_state.hpp"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QSignalSpy>

#include "storage/natural_order.hpp"

namespace quillmark {
namespace {

// The path is built straight under the root whatever folder the pane shows: entry("notes", true)
// gets /notes/ and entry("a.txt") gets /a.txt. Tests look rows up by that path as their id. A
// modified time of 0 or less means the item has no date.
StorageItem entry(const std::string& name, bool isDirectory = false, std::int64_t size = 0, double modified = 0)
{
    const std::string path = "/" + name + (isDirectory ? "/" : "");
    return StorageItem(std::nullopt, name, path, isDirectory, false, size,
                       modified > 0 ? std::optional(Date::fromTimeIntervalSince1970(modified)) : std::nullopt,
                       std::nullopt, std::nullopt);
}

// Reads the display rows, not the stored listing, so a ".." row is included and hidden items are
// left out.
std::vector<std::string> names(const PaneState& pane)
{
    std::vector<std::string> result;
    for (const auto& item : pane.displayItems()) {
        result.push_back(item.name());
    }
    return result;
}

TEST(PaneSide, WordsAndOpposite)
{
    EXPECT_EQ(rawValue(PaneSide::left), "left");
    EXPECT_EQ(paneSideFromRawValue("right"), PaneSide::right);
    // The words are matched with their case, and an unknown word gives no side instead of a
    // default.
    EXPECT_FALSE(paneSideFromRawValue("Left"));
    EXPECT_EQ(opposite(PaneSide::left), PaneSide::right);
    EXPECT_EQ(opposite(PaneSide::right), PaneSide::left);
}

TEST(PaneState, NewPaneAtTheRoot)
{
    const auto id = Uuid::generate();
    PaneState pane(PaneSide::left, id);
    EXPECT_EQ(pane.selectedBookmarkID(), id);
    EXPECT_EQ(pane.currentPath(), "/");
    ASSERT_EQ(pane.pathComponents().size(), 1u);
    EXPECT_EQ(pane.pathComponents()[0], (PathComponent{"/", "/"}));
    // The root has no parent, which is also why the empty pane below counts no ".." row.
    EXPECT_FALSE(pane.parentPath());
    EXPECT_FALSE(pane.canNavigateUp());
    EXPECT_EQ(pane.displayItemCount(), 0u);
    EXPECT_EQ(pane.sortOrder(), std::vector<SortComparator>{SortComparator{}});
}

TEST(PaneState, BreadcrumbsAndParentPath)
{
    struct Case {
        const char* path;
        std::vector<PathComponent> components;
        std::optional<std::string> parent;
    };
    // Four spellings of one path share this result: a missing leading or trailing slash and
    // doubled slashes make no difference.
    const std::vector<PathComponent> photos2024 = {{"/", "/"}, {"photos", "/photos/"}, {"2024", "/photos/2024/"}};
    // Empty pieces are dropped and each crumb's path ends in a slash, so //photos//2024/ gives /,
    // /photos/ and /photos/2024/. The parent is the path of the last crumb but one; the root and
    // the empty path have only one crumb and so no parent.
    const Case cases[] = {
        {"/photos/2024/", photos2024, "/photos/"}, {"/photos/2024", photos2024, "/photos/"},
        {"photos/2024", photos2024, "/photos/"},   {"//photos//2024/", photos2024, "/photos/"},
        {"/a/", {{"/", "/"}, {"a", "/a/"}}, "/"},  {"/a/b", {{"/", "/"}, {"a", "/a/"}, {"b", "/a/b/"}}, "/a/"},
        {"/", {{"/", "/"}}, std::nullopt},         {"", {{"/", "/"}}, std::nullopt},
    };
    // One pane serves all the cases, so crumbs left over from the previous path would show up as a
    // failure.
    PaneState pane(PaneSide::right, std::nullopt);
    for (const auto& c : cases) {
        pane.setCurrentPath(c.path);
        EXPECT_EQ(pane.pathComponents(), c.components) << c.path;
        EXPECT_EQ(pane.parentPath(), c.parent) << c.path;
    }
}

TEST(PaneState, SettingThePathItAlreadyShowsChangesNothing)
{
    PaneState pane(PaneSide::left, std::nullopt);
    pane.setCurrentPath("/a/");
    pane.setItems({entry("b.txt"), entry("a.txt")});
    // The spies are attached after the setup, so they count only what the repeated call sends.
    QSignalSpy path(&pane, &PaneState::currentPathChanged);
    QSignalSpy crumbs(&pane, &PaneState::pathComponentsChanged);
    QSignalSpy display(&pane, &PaneState::displayItemsChanged);
    pane.setCurrentPath("/a/");
    EXPECT_EQ(path.count(), 0);
    EXPECT_EQ(crumbs.count(), 0);
    EXPECT_EQ(display.count(), 0);
}

TEST(PaneState, ANewPathKeepsTheRowsOrderAndChangesOnlyTheParentRow)
{
    PaneState pane(PaneSide::left, std::nullopt);
    pane.setItems({entry("b.txt"), entry("a.txt")});
    QSignalSpy display(&pane, &PaneState::displayItemsChanged);
    pane.setCurrentPath("/a/");
    EXPECT_EQ(names(pane), (std::vector<std::string>{"..", "a.txt", "b.txt"}));
    EXPECT_EQ(display.count(), 1);
    // Both /a/ and /b/ have / as their parent, so the ".." row leads to the same place as before.
    pane.setCurrentPath("/b/");
    EXPECT_EQ(display.count(), 1) << "the same \"..\" row and the same rows";
    pane.setCurrentPath("/");
    EXPECT_EQ(names(pane), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(display.count(), 2);
}

TEST(PaneState, APreparedListingKeepsItsOrderOnlyUnderTheFilterAndSortItWasMadeFor)
{
    PaneState pane(PaneSide::left, std::nullopt);
    pane.setFilterText("a");
    auto prepared =
        PreparedListing::prepare({entry("cab.txt"), entry("abc.txt"), entry("zzz")}, "a", {SortComparator{}});
    // The indices point into the items as given: the filter drops zzz, and abc.txt at index 1
    // sorts before cab.txt at index 0.
    EXPECT_EQ(prepared.displayIndices, (std::vector<std::size_t>{1, 0}));
    QSignalSpy items(&pane, &PaneState::itemsChanged);
    QSignalSpy display(&pane, &PaneState::displayItemsChanged);
    pane.setListing(prepared);
    EXPECT_EQ(names(pane), (std::vector<std::string>{"abc.txt", "cab.txt"}));
    EXPECT_EQ(items.count(), 1);
    EXPECT_EQ(display.count(), 1);

    // The filter changed while the listing was prepared: the rows follow the pane's filter.
    auto stale = PreparedListing::prepare({entry("cab.txt"), entry("zab")}, "", {SortComparator{}});
    pane.setListing(std::move(stale));
    EXPECT_EQ(names(pane), (std::vector<std::string>{"cab.txt", "zab"}));
    pane.setFilterText("");
    pane.setSortOrder({{SortComparator::Key::name, SortComparator::Order::reverse}});
    // This one was prepared in forward name order while the pane sorts in reverse, so its order is
    // thrown away and the rows are sorted again.
    auto other = PreparedListing::prepare({entry("a"), entry("b")}, "", {SortComparator{}});
    pane.setListing(std::move(other));
    EXPECT_EQ(names(pane), (std::vector<std::string>{"b", "a"}));
}

TEST(PaneState, DisplayRowOfAnIdFollowsTheParentRowTheSortAndTheFilter)
{
    PaneState pane(PaneSide::left, std::nullopt);
    pane.setCurrentPath("/docs/");
    // Shown as "..", notes, a.txt, b.txt, c.txt: the folder comes before the files, and the ".."
    // row moves every listed item down by one.
    pane.setItems({entry("b.txt"), entry("c.txt"), entry("a.txt"), entry("notes", true)});
    EXPECT_EQ(pane.displayRowOf(pane.displayItemAt(0).id()), 0u); // the ".." row
    EXPECT_EQ(pane.displayRowOf("/notes/"), 1u);
    EXPECT_EQ(pane.displayRowOf("/a.txt"), 2u);
    EXPECT_EQ(pane.displayRowOf("/c.txt"), 4u);
    EXPECT_FALSE(pane.displayRowOf("/nowhere"));
    EXPECT_FALSE(pane.displayRowOf(""));
    // A row the filter hides has no display row, though the listing holds it.
    pane.setFilterText("b");
    // Row 1 and not 0, because the ".." row stays in front of what the filter leaves.
    EXPECT_EQ(pane.displayRowOf("/b.txt"), 1u);
    EXPECT_FALSE(pane.displayRowOf("/c.txt"));
}

TEST(PaneState, FilterIsTrimmedAndCaseInsensitive)
{
    PaneState pane(PaneSide::left, std::nullopt);
    pane.setItems({entry("Photos", true), entry("photo.jpg"), entry("graph.png")});
    pane.setFilterText("  PHO \n");
    EXPECT_EQ(names(pane), (std::vector<std::string>{"Photos", "photo.jpg"}));
    // A filter of blanks alone trims to nothing and hides nothing.
    pane.setFilterText("   ");
    EXPECT_EQ(pane.displayItemCount(), 3u);
}

TEST(PaneState, FilterLowerCasesNamesAndFiltersBeyondAscii)
{
    struct Case {
        const char* filter;
        std::vector<std::string> shown;
    };
    // The literals are split after the escape because a hex escape takes in every hex digit that
    // follows, and the c of "cole" is one.
    const Case cases[] = {
        {"\xC3\x89",
         {"\xC3\xA9"
          "cole",
          "\xC3\x89t\xC3\xA9"}},             // "É" finds "école" and "Été"
        {"k", {"\xE2\x84\xAA-file", "Kit"}}, // the Kelvin sign lower-cases to k
        {"ole",
         {"\xC3\xA9"
          "cole"}},
        {"KIT", {"Kit"}},
    };
    PaneState pane(PaneSide::left, std::nullopt);
    // With no sort order the rows keep the listing's order, so the expected names follow the order
    // in which the items are set below.
    pane.setSortOrder({});
    pane.setItems({entry("\xC3\xA9"
                         "cole"),
                   entry("\xC3\x89t\xC3\xA9"), entry("\xE2\x84\xAA-file"), entry("Kit")});
    for (const auto& [filter, shown] : cases) {
        pane.setFilterText(filter);
        EXPECT_EQ(names(pane), shown) << filter;
    }
}

TEST(PaneState, NameSortPutsFoldersFirstInNaturalOrder)
{
    PaneState pane(PaneSide::left, std::nullopt);
    pane.setItems({entry("file10"), entry("Beta", true), entry("file2"), entry("alpha", true), entry("File1")});
    // Runs of digits compare as numbers, so file2 comes before file10, and case does not separate
    // alpha from Beta or File1 from file2.
    EXPECT_EQ(names(pane), (std::vector<std::string>{"alpha", "Beta", "File1", "file2", "file10"}));
    // Reversing turns the order around within the folders and within the files, but the folders
    // still lead.
    pane.setSortOrder({{SortComparator::Key::name, SortComparator::Order::reverse}});
    EXPECT_EQ(names(pane), (std::vector<std::string>{"Beta", "alpha", "file10", "file2", "File1"}));
}

// A folder sort leaves each item its rank among the names of that sort, and
// the pane orders by those ranks: they must not outlive a renamed item or be
// compared across two sorts.
TEST(PaneState, NameOrderFromAFolderSortIsNotTrustedAcrossSortsOrRenames)
{
    std::vector<StorageItem> first{entry("d"), entry("b")};
    std::vector<StorageItem> second{entry("c"), entry("a")};
    // After sorting, the lists are b, d and a, c. Each has its own first and second rank, so by
    // rank alone b would tie with a, and d with c.
    NaturalOrder::sortFoldersFirst(first);
    NaturalOrder::sortFoldersFirst(second);
    PaneState pane(PaneSide::left, std::nullopt);

    auto mixed = first;
    mixed.insert(mixed.end(), second.begin(), second.end());
    pane.setItems(mixed);
    EXPECT_EQ(names(pane), (std::vector<std::string>{"a", "b", "c", "d"}));

    auto renamed = first;
    // Index 0 is b after the sort. Its old rank would keep the renamed item in front of d, so the
    // new name has to decide.
    renamed[0].setName("z");
    pane.setItems(renamed);
    EXPECT_EQ(names(pane), (std::vector<std::string>{"d", "z"}));

    // Items of one sort, in any order or with some left out, keep their ranks.
    std::vector<StorageItem> reversed{first[1], first[0]};
    pane.setItems(reversed);
    EXPECT_EQ(names(pane), (std::vector<std::string>{"b", "d"}));
}

TEST(PaneState, SizeAndDateSortsMixFoldersAndFallBackToNames)
{
    PaneState pane(PaneSide::left, std::nullopt);
    pane.setItems({entry("b.txt", false, 5, 300), entry("dir", true, 0, 200), entry("a.txt", false, 5, 100),
                   entry("big.bin", false, 99, 400)});
    // The folder takes part with its size of 0 and comes first; a.txt and b.txt tie at 5 and are
    // ordered by name.
    pane.setSortOrder({{SortComparator::Key::size, SortComparator::Order::forward}});
    EXPECT_EQ(names(pane), (std::vector<std::string>{"dir", "a.txt", "b.txt", "big.bin"}));
    // Only the size is reversed: the two files of size 5 still go a.txt before b.txt.
    pane.setSortOrder({{SortComparator::Key::size, SortComparator::Order::reverse}});
    EXPECT_EQ(names(pane), (std::vector<std::string>{"big.bin", "a.txt", "b.txt", "dir"}));
    pane.setSortOrder({{SortComparator::Key::sortableModifiedTimeInterval, SortComparator::Order::forward}});
    EXPECT_EQ(names(pane), (std::vector<std::string>{"a.txt", "dir", "b.txt", "big.bin"}));
    // Dropping the sort order brings back the order of the listing, so the sorts before it must
    // not have reordered the stored items.
    pane.setSortOrder({});
    EXPECT_EQ(names(pane), (std::vector<std::string>{"b.txt", "dir", "a.txt", "big.bin"}));
}

TEST(PaneState, ParentRowLeadsEvenWhenTheFilterMatchesNothing)
{
    PaneState pane(PaneSide::left, std::nullopt);
    pane.setCurrentPath("/docs/");
    pane.setItems({entry("z.txt"), entry("a.txt")});
    pane.setSortOrder({});
    EXPECT_EQ(names(pane), (std::vector<std::string>{"..", "z.txt", "a.txt"}));
    // The ".." row carries the path of the folder it leads to, here the parent of /docs/.
    EXPECT_EQ(pane.displayItemAt(0).path(), "/");
    pane.setFilterText("nothing matches");
    EXPECT_EQ(names(pane), (std::vector<std::string>{".."}));
    // A filter that matches the ".." row itself must not show it a second time.
    pane.setFilterText("..");
    EXPECT_EQ(names(pane), (std::vector<std::string>{".."}));
}

TEST(PaneState, SelectedItemFollowsTheDisplayRows)
{
    PaneState pane(PaneSide::left, std::nullopt);
    pane.setItems({entry("keep.txt"), entry("drop.txt")});
    pane.setSelectedItemID("/drop.txt");
    ASSERT_TRUE(pane.selectedItem());
    EXPECT_EQ(pane.selectedItem()->name(), "drop.txt");
    // The selection is kept as an id and looked up among the display rows, so hiding the row
    // leaves the id set but yields no item.
    pane.setFilterText("keep");
    EXPECT_FALSE(pane.selectedItem());
    EXPECT_EQ(pane.selectedItemID(), "/drop.txt");
}

TEST(PaneState, SettersNotifyOnlyOnChange)
{
    PaneState pane(PaneSide::left, std::nullopt);
    QSignalSpy items(&pane, &PaneState::itemsChanged);
    QSignalSpy display(&pane, &PaneState::displayItemsChanged);
    QSignalSpy loading(&pane, &PaneState::isLoadingChanged);
    QSignalSpy error(&pane, &PaneState::errorMessageChanged);
    pane.setItems({entry("a")});
    // The second list is built afresh with equal contents, so the pane has to compare items by
    // value to stay quiet.
    pane.setItems({entry("a")});
    EXPECT_EQ(items.count(), 1);
    EXPECT_EQ(display.count(), 1);
    // A new pane is already not loading and has no error message, so the first call for each of
    // the two counts as no change.
    pane.setIsLoading(false);
    pane.setIsLoading(true);
    pane.setIsLoading(true);
    EXPECT_EQ(loading.count(), 1);
    pane.setErrorMessage(std::nullopt);
    pane.setErrorMessage("x");
    pane.setErrorMessage("x");
    EXPECT_EQ(error.count(), 1);
}

} // namespace
} // namespace quillmark
