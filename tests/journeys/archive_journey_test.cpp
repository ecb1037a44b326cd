#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "journeys/journey.hpp"
#include "network/s3_client.hpp"
#include "sheets/bookmark_editor_sheet.hpp"
#include "sheets/chest_export_import_sheet.hpp"
#include "sheets/tinted_label.hpp"
#include "support/listing_helpers.hpp"
#include "support/temporary_folder.hpp"
#include "window/sidebar_view.hpp"

namespace quillmark {
namespace {

using test::JourneyTest;

// The test S3 server's bucket as the tests themselves reach it.
ConnectionBookmark serverBucket()
{
    ConnectionBookmark bookmark;
    bookmark.storageProtocol = StorageProtocol::minIO;
    bookmark.endpoint = test::environment("QM_S3_ENDPOINT");
    bookmark.bucket = test::environment("QM_S3_BUCKET");
    bookmark.accessKeyOrUsername = test::environment("QM_S3_ACCESS_KEY");
    bookmark.region = "us-east-1";
    bookmark.usePathStyle = true;
    return bookmark;
}

class ArchiveJourney : public JourneyTest {
protected:
    void TearDown() override
    {
        JourneyTest::TearDown();
        for (const auto& item : server.listDirectory(folder, {})) {
            try {
                server.deletePath(item.path(), {});
            } catch (const std::exception&) {
            }
        }
    }

    void clickToolbar(int index)
    {
        auto* toolbar = window().findChild<QToolBar*>("workspaceToolbar");
        ASSERT_NE(toolbar, nullptr);
        QTest::mouseClick(toolbar->widgetForAction(window().toolbarAction(index)), Qt::LeftButton);
    }

    static void type(QLineEdit* into, const QString& text)
    {
        ASSERT_NE(into, nullptr);
        into->setFocus();
        into->selectAll();
        QTest::keyClicks(into, text);
    }

    // The editor, opened from the sidebar's "Add Connection", filled in as a
    // user fills it for the test bucket, the secret typed.
    ConnectionBookmark addS3Bookmark(const QString& name, const std::string& initialPath)
    {
        const auto before = appState().bookmarks().size();
        QTest::mouseClick(window().sidebar()->quickActionButton(SidebarView::QuickAction::addConnection),
                          Qt::LeftButton);
        auto* sheet = qobject_cast<BookmarkEditorSheet*>(window().presentedSheet());
        EXPECT_NE(sheet, nullptr);
        if (sheet == nullptr) {
            return {};
        }
        auto field = [&](const char* objectName) { return sheet->findChild<QLineEdit*>(objectName); };
        sheet->findChild<QComboBox*>("protocolPicker")->setCurrentIndex(static_cast<int>(StorageProtocol::minIO));
        type(field("nameField"), name);
        type(field("endpointField"), QString::fromStdString(test::environment("QM_S3_ENDPOINT")));
        type(field("regionField"), "us-east-1");
        type(field("bucketField"), QString::fromStdString(test::environment("QM_S3_BUCKET")));
        auto* pathStyle = sheet->findChild<QCheckBox*>("pathStyleToggle");
        if (!pathStyle->isChecked()) {
            QTest::mouseClick(pathStyle, Qt::LeftButton, {}, QPoint(4, pathStyle->height() / 2));
        }
        type(field("accessKeyField"), QString::fromStdString(test::environment("QM_S3_ACCESS_KEY")));
        type(field("secretField"), QString::fromStdString(test::environment("QM_S3_SECRET_KEY")));
        type(field("initialPathField"), QString::fromStdString(initialPath));
        QTest::mouseClick(sheet->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return window().presentedSheet() == nullptr; }, 5000));
        EXPECT_EQ(appState().bookmarks().size(), before + 1);
        const auto saved = appState().bookmarks().back();
        forgetSecretAfterwards(saved.id);
        EXPECT_TRUE(saved.usePathStyle);
        return saved;
    }

    // A click on the bookmark's row in the sidebar, with the pane chosen first.
    void openFromSidebar(const Uuid& id, PaneSide side)
    {
        QTest::mouseClick(window().sidebar()->openInButton(side), Qt::LeftButton);
        const auto& bookmarks = appState().bookmarks();
        const auto found = std::find_if(bookmarks.begin(), bookmarks.end(),
                                        [&](const ConnectionBookmark& bookmark) { return bookmark.id == id; });
        ASSERT_NE(found, bookmarks.end());
        auto* list = window().sidebar()->bookmarkList();
        const auto row = static_cast<int>(found - bookmarks.begin());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(row, 0)).center());
        ASSERT_EQ(appState().pane(side).selectedBookmarkID(), id);
        waitForPanes();
    }

    // The chest sheet, opened by the toolbar's button, its passphrase typed.
    ChestExportImportSheet* openChest(const QString& passphrase)
    {
        clickToolbar(2);
        auto* sheet = qobject_cast<ChestExportImportSheet*>(window().presentedSheet());
        EXPECT_NE(sheet, nullptr);
        if (sheet != nullptr) {
            type(sheet->passphraseField(), passphrase);
        }
        return sheet;
    }

    static bool reported(const ChestExportImportSheet& sheet)
    {
        return sheet.statusLine()->isVisible() || sheet.errorLine()->isVisible();
    }

    const std::string folder = "/journey-" + Uuid::generate().uuidString() + "/";
    const S3Client server{serverBucket(), test::environment("QM_S3_SECRET_KEY")};
    test::TemporaryFolder files;
    test::TemporarySettings secondMachine;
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
    dialogs.answerOpen({files.path() / "mounted"});
    const auto count = appState().bookmarks().size();
    QTest::mouseClick(window().sidebar()->quickActionButton(SidebarView::QuickAction::mountLocalFolder),
                      Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return appState().bookmarks().size() == count + 1; }, 5000));
    waitForPanes();
    const auto exported = appState().bookmarks();
    std::vector<std::optional<std::string>> secrets;
    for (const auto& bookmark : exported) {
        secrets.push_back(keychain.loadSecret(bookmark.id));
    }
    ASSERT_EQ(keychain.loadSecret(s3.id), test::environment("QM_S3_SECRET_KEY"));

    auto* sheet = openChest(" journey passphrase ");
    ASSERT_NE(sheet, nullptr);
    const auto archive = files.path() / "bookmarks.quillmark";
    dialogs.answerSave(archive);
    QTest::mouseClick(sheet->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reported(*sheet); }, 10000));
    ASSERT_FALSE(sheet->errorLine()->isVisible()) << sheet->errorLine()->text().toStdString();
    EXPECT_EQ(sheet->statusLine()->text().toStdString(),
              "Exported " + std::to_string(exported.size()) + " encrypted bookmark(s) to bookmarks.quillmark.");
    ASSERT_TRUE(std::filesystem::exists(archive));
    QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window().presentedSheet() == nullptr; }, 5000));

    // A second start: an empty settings store, the keyring emptied of the
    // exported secrets.
    app.reset();
    for (const auto& bookmark : exported) {
        keychain.deleteSecret(bookmark.id);
    }
    ASSERT_EQ(keychain.loadSecret(s3.id), std::nullopt);
    quietSettings(secondMachine.settings());
    app = std::make_unique<QuillmarkApp>(secondMachine.settings(), keychain, &dialogs);
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    waitForPanes();
    ASSERT_FALSE(appState().bookmark(s3.id).has_value());

    sheet = openChest(" journey passphrase ");
    ASSERT_NE(sheet, nullptr);
    dialogs.answerOpen({archive});
    QTest::mouseClick(sheet->importButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reported(*sheet); }, 10000));
    ASSERT_FALSE(sheet->errorLine()->isVisible()) << sheet->errorLine()->text().toStdString();
    EXPECT_EQ(sheet->statusLine()->text().toStdString(),
              "Imported " + std::to_string(exported.size()) +
                  " bookmark(s) & keyring secrets from bookmarks.quillmark.");
    QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window().presentedSheet() == nullptr; }, 5000));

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
