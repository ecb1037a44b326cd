/*
 * Pins how a storage item derives its id, icon, size text and date text from its fields. Most
 * tests build an item with the file() helper, change it through setters and read the derived
 * values again, so text kept from before a change shows up as a failure. The rest cover copying,
 * equality and the ".." row.
 */
#include "storage/storage_item.hpp"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

// Passes no id, so the item takes its path as id: file("a.txt") has both set to "/a.txt".
StorageItem file(std::string name, std::int64_t size = 10)
{
    return StorageItem(std::nullopt, name, "/" + name, false, false, size, std::nullopt, std::nullopt, std::nullopt);
}

TEST(StorageItemIcon, ByFlagsAndLastExtension)
{
    struct Case {
        const char* name;
        bool isDirectory;
        bool isParent;
        const char* icon;
    };
    // Letter case is ignored, and ".zip" counts as an extension with nothing before the dot.
    // "notes." and "." have nothing after it and get the plain document icon, as does the unmapped
    // "avi". Flags beat the name: "pictures.png" as a directory is a folder, and the parent flag
    // beats the directory flag.
    const Case cases[] = {
        {"photo.JPG", false, false, "photo.fill"},
        {"Archive.Tar", false, false, "archivebox.fill"},
        {"archive.tar.gz", false, false, "archivebox.fill"},
        {".zip", false, false, "archivebox.fill"},
        {"README", false, false, "doc.fill"},
        {"notes.", false, false, "doc.fill"},
        {".", false, false, "doc.fill"},
        {"clip.avi", false, false, "doc.fill"},
        {"keys.quillmark", false, false, "lock.shield.fill"},
        {"report.pdf", false, false, "doc.richtext.fill"},
        {"main.cpp", false, false, "chevron.left.forwardslash.chevron.right"},
        {"song.flac", false, false, "waveform"},
        {"data.yml", false, false, "curlybraces"},
        {"movie.webm", false, false, "film.fill"},
        {"log.csv", false, false, "doc.text.fill"},
        {"pictures.png", true, false, "folder.fill"},
        {"..", true, true, "arrow.turn.up.left"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StorageItem::resolveIconName(c.name, c.isDirectory, c.isParent), c.icon) << c.name;
    }
    EXPECT_EQ(file("photo.JPG").iconName(), "photo.fill");
}

TEST(StorageItem, IdDefaultsToPathAndStaysFixed)
{
    auto item = file("a.txt");
    EXPECT_EQ(item.id(), "/a.txt");
    // The id is settled at construction, so a later move changes the path alone.
    item.setPath("/moved/a.txt");
    EXPECT_EQ(item.id(), "/a.txt");
    EXPECT_EQ(item.path(), "/moved/a.txt");

    const StorageItem bucket(std::string("bucket-id"), "b", "/b/", true, false, 0, std::nullopt, std::nullopt,
                             std::nullopt);
    EXPECT_EQ(bucket.id(), "bucket-id");
}

TEST(StorageItem, ACopyOwnsItsIdAndContentType)
{
    auto original = file("a.txt");
    original.setContentType("text/plain");
    auto copy = original;
    // From here the copy's path and id differ, so its id must come from its own stored value, not
    // from the current path or the original.
    copy.setPath("/b.txt");
    copy.setContentType("text/markdown");
    EXPECT_EQ(copy.id(), "/a.txt");
    EXPECT_EQ(original.path(), "/a.txt");
    EXPECT_EQ(original.contentType(), "text/plain");
    EXPECT_EQ(copy.contentType(), "text/markdown");
    copy = original;
    EXPECT_EQ(copy, original);

    // An id given as the path is the same id as none given.
    const StorageItem named(std::string("/a.txt"), "a.txt", "/a.txt", false, false, 10, std::nullopt, std::nullopt,
                            std::nullopt);
    EXPECT_EQ(named, file("a.txt"));
}

TEST(StorageItem, CachedTextsFollowTheFieldsTheyDependOn)
{
    // Sizes use decimal units: 1,500,000 / 1,000,000 gives 1.5 MB, where 1024-based units would
    // give about 1.43.
    auto item = file("notes.txt", 1'500'000);
    EXPECT_EQ(item.formattedSize(), "1.5 MB");
    EXPECT_EQ(item.iconName(), "doc.text.fill");

    // Both texts were read just above, so the setter has to refresh the icon and the size text,
    // which becomes a dash for directories.
    item.setIsDirectory(true);
    EXPECT_EQ(item.iconName(), "folder.fill");
    EXPECT_EQ(item.formattedSize(), "\u2014");
    // The new size is stored although the dash hides it; clearing the flag then reveals 42 bytes.
    item.setSize(42);
    EXPECT_EQ(item.formattedSize(), "\u2014");
    item.setIsDirectory(false);
    EXPECT_EQ(item.formattedSize(), "42 bytes");

    item.setName("movie.mov");
    EXPECT_EQ(item.iconName(), "film.fill");
    item.setIsParentDirectory(true);
    EXPECT_EQ(item.iconName(), "arrow.turn.up.left");

    EXPECT_EQ(item.formattedModifiedAt(), "\u2014");
    // An item without a date sorts as 0.0, the same key as the 1970 epoch.
    EXPECT_EQ(item.sortableModifiedTimeInterval(), 0.0);
    item.setModifiedAt(Date::fromTimeIntervalSince1970(1'700'000'000));
    EXPECT_NE(item.formattedModifiedAt(), "\u2014");
    EXPECT_FALSE(item.formattedModifiedAt().empty());
    EXPECT_EQ(item.sortableModifiedTimeInterval(), 1'700'000'000.0);
    item.setModifiedAt(std::nullopt);
    EXPECT_EQ(item.formattedModifiedAt(), "\u2014");
}

TEST(StorageItem, ParentRow)
{
    const auto parent = StorageItem::parentDirectory("/photos/");
    // The id is a fixed constant instead of the path, so this row stays distinct from an item
    // whose id defaults to "/photos/".
    EXPECT_EQ(parent.id(), StorageItem::parentDirectoryID);
    EXPECT_EQ(parent.id(), "__quillmark_parent_directory__");
    EXPECT_EQ(parent.name(), "..");
    EXPECT_EQ(parent.path(), "/photos/");
    EXPECT_TRUE(parent.isDirectory());
    EXPECT_TRUE(parent.isParentDirectory());
    EXPECT_EQ(parent.size(), 0);
    EXPECT_FALSE(parent.modifiedAt() || parent.etag() || parent.contentType());
    EXPECT_EQ(parent.iconName(), "arrow.turn.up.left");
    EXPECT_EQ(parent.formattedSize(), "\u2014");
    EXPECT_EQ(parent.formattedModifiedAt(), "\u2014");
}

TEST(StorageItem, EqualityCoversEveryField)
{
    EXPECT_EQ(file("a.txt"), file("a.txt"));
    auto other = file("a.txt");
    other.setEtag("\"e\"");
    EXPECT_NE(other, file("a.txt"));
    // Starting again from a fresh item leaves content type as the sole difference in the next
    // comparison.
    other = file("a.txt");
    other.setContentType("text/plain");
    EXPECT_NE(other, file("a.txt"));
    EXPECT_NE(file("a.txt", 1), file("a.txt", 2));
}

} // namespace
} // namespace quillmark
