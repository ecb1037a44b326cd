#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <QPushButton>
#include <QTest>

#include "journeys/s3_window_journey.hpp"
#include "sheets/chest_export_import_sheet.hpp"
#include "widgets/tinted_label.hpp"
#include "support/listing_helpers.hpp"
#include "support/temporary_folder.hpp"
#include "support/ui/named_child.hpp"

namespace quillmark {
namespace {

class ArchiveJourney : public test::S3WindowJourney {
protected:
    test::TemporaryFolder files;
};

// The archive carries the bookmarks and their secrets to a fresh settings
// store over an emptied keyring: all of them return, and the S3 bookmark
// lists its folder again with the secret that came with the archive.
TEST_F(ArchiveJourney, AnExportedArchiveRestoresEveryBookmarkAndSecretOnAFreshStart)
{
    server.upload(test::bytesOf("kept in the bucket"), folder + "report.txt", std::nullopt, {});
    files.write("mounted/notes.txt", "n");

    startAndShow();
    const auto s3 = addS3Bookmark("Archived S3", folder);
    mountLocalFolder(files.path() / "mounted");
    const auto exported = appState().bookmarks();
    std::vector<std::optional<std::string>> secrets;
    for (const auto& bookmark : exported) {
        secrets.push_back(keychain.loadSecret(bookmark.id));
    }
    ASSERT_EQ(keychain.loadSecret(s3.id), rightSecret());

    auto* sheet = openChest(" journey passphrase ");
    ASSERT_NE(sheet, nullptr);
    const auto archive = files.path() / "bookmarks.quillmark";
    dialogs.answerSave(archive);
    QTest::mouseClick(test::namedChild<QPushButton>(*sheet, "exportButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reported(*sheet); }, 10000));
    ASSERT_FALSE(test::namedChild<QLabel>(*sheet, "errorLine")->isVisible())
        << test::namedChild<QLabel>(*sheet, "errorLine")->text().toStdString();
    EXPECT_EQ(test::namedChild<QLabel>(*sheet, "statusLine")->text().toStdString(),
              "Exported " + std::to_string(exported.size()) + " encrypted bookmark(s) to bookmarks.quillmark.");
    ASSERT_TRUE(std::filesystem::exists(archive));
    closeChest(*sheet);

    // A second start: an empty settings store, the keyring emptied of the
    // exported secrets.
    for (const auto& bookmark : exported) {
        keychain.deleteSecret(bookmark.id);
    }
    ASSERT_EQ(keychain.loadSecret(s3.id), std::nullopt);
    restartWithEmptySettings();
    ASSERT_FALSE(appState().bookmark(s3.id).has_value());

    sheet = openChest(" journey passphrase ");
    ASSERT_NE(sheet, nullptr);
    dialogs.answerOpen({archive});
    QTest::mouseClick(test::namedChild<QPushButton>(*sheet, "importButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reported(*sheet); }, 10000));
    ASSERT_FALSE(test::namedChild<QLabel>(*sheet, "errorLine")->isVisible())
        << test::namedChild<QLabel>(*sheet, "errorLine")->text().toStdString();
    EXPECT_EQ(test::namedChild<QLabel>(*sheet, "statusLine")->text().toStdString(),
              "Imported " + std::to_string(exported.size()) +
                  " bookmark(s) & keyring secrets from bookmarks.quillmark.");
    closeChest(*sheet);

    // Every bookmark is back with its fields (dates to the whole second) and its secret.
    ASSERT_EQ(appState().bookmarks().size(), exported.size());
    for (std::size_t index = 0; index < exported.size(); ++index) {
        const auto& original = exported[index];
        const auto imported = appState().bookmark(original.id);
        ASSERT_TRUE(imported) << original.name;
        auto expected = original;
        expected.createdAt = imported->createdAt;
        EXPECT_EQ(*imported, expected);
        EXPECT_EQ(imported->createdAt.iso8601String(), original.createdAt.iso8601String());
        EXPECT_EQ(keychain.loadSecret(original.id), secrets[index]) << original.name;
    }

    // The S3 bookmark lists its folder with the restored secret.
    openFromSidebar(s3.id, PaneSide::right);
    ASSERT_EQ(pane(PaneSide::right).listState(), FilePaneView::ListState::table)
        << appState().rightPane().errorMessage().value_or("");
    EXPECT_EQ(appState().rightPane().currentPath(), folder);
    ASSERT_EQ(appState().rightPane().items().size(), 1u);
    EXPECT_EQ(appState().rightPane().items()[0].name(), "report.txt");
}

} // namespace
} // namespace quillmark
