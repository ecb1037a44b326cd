#include <gtest/gtest.h>

#include <algorithm>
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
#include "sheets/folder_sync_sheet.hpp"
#include "sheets/stat_pill.hpp"
#include "support/listing_helpers.hpp"
#include "support/qt/gated_workspace.hpp"
#include "support/temporary_folder.hpp"
#include "window/sidebar_view.hpp"

namespace quillmark {
namespace {

using test::JourneyTest;

using test::textOf;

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

class SyncJourney : public JourneyTest {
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

    std::vector<std::string> namesOnServer()
    {
        std::vector<std::string> names;
        for (const auto& item : server.listDirectory(folder, {})) {
            names.push_back(item.name());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    const std::string folder = "/journey-" + Uuid::generate().uuidString() + "/";
    const S3Client server{serverBucket(), test::environment("QM_S3_SECRET_KEY")};
    test::TemporaryFolder local;
};

QStringList pillTexts(const FolderSyncSheet& sheet)
{
    QStringList texts;
    for (const auto* pill : sheet.pills()) {
        texts.append(pill->text());
    }
    return texts;
}

// A local folder mirrored onto a folder of the S3 server: the preview shows
// the new, the changed and the extra file, applying it leaves the two sides
// identical, and the server holds exactly the local files with their bytes.
TEST_F(SyncJourney, MirroringALocalFolderOntoS3LeavesTheServerFolderIdentical)
{
    local.write("a.txt", "same on both sides");
    local.write("b.txt", "only on this machine");
    local.write("changed.txt", "the new, longer content");
    server.upload(test::bytesOf("same on both sides"), folder + "a.txt", std::nullopt, {});
    server.upload(test::bytesOf("old"), folder + "changed.txt", std::nullopt, {});
    server.upload(test::bytesOf("left over"), folder + "extra.txt", std::nullopt, {});

    startAndShow();
    dialogs.answerOpen({local.path()});
    const auto before = appState().bookmarks().size();
    QTest::mouseClick(window().sidebar()->quickActionButton(SidebarView::QuickAction::mountLocalFolder),
                      Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return appState().bookmarks().size() == before + 1; }, 5000));
    ASSERT_EQ(appState().leftPane().selectedBookmarkID(), appState().bookmarks().back().id);
    waitForPanes();
    ASSERT_EQ(appState().leftPane().items().size(), 3u);

    const auto s3 = addS3Bookmark("Journey S3", folder);
    openFromSidebar(s3.id, PaneSide::right);
    ASSERT_EQ(pane(PaneSide::right).listState(), FilePaneView::ListState::table);
    ASSERT_EQ(appState().rightPane().currentPath(), folder);
    ASSERT_EQ(appState().rightPane().items().size(), 3u);

    clickToolbar(1);
    auto* sheet = qobject_cast<FolderSyncSheet*>(window().presentedSheet());
    ASSERT_NE(sheet, nullptr);
    auto idle = [&] {
        return QTest::qWaitFor(
            [&] { return !sheet->isAnalyzing() && !sheet->isExecuting() && sheet->runDiffButton()->isEnabled(); },
            15000);
    };
    ASSERT_TRUE(idle());
    ASSERT_TRUE(sheet->summary().has_value()) << sheet->errorMessage().value_or("").toStdString();
    EXPECT_EQ(pillTexts(*sheet), (QStringList{"Upload New 1", "Update 1", "Delete Extra 0", "Identical 1"}));

    QTest::mouseClick(sheet->mirrorToggle(), Qt::LeftButton, {}, QPoint(4, sheet->mirrorToggle()->height() / 2));
    ASSERT_TRUE(sheet->mirrorDeleteExtras());
    ASSERT_TRUE(idle());
    ASSERT_TRUE(sheet->summary().has_value()) << sheet->errorMessage().value_or("").toStdString();
    EXPECT_EQ(pillTexts(*sheet), (QStringList{"Upload New 1", "Update 1", "Delete Extra 1", "Identical 1"}));
    ASSERT_TRUE(sheet->executeButton()->isEnabled());

    QTest::mouseClick(sheet->executeButton(), Qt::LeftButton);
    ASSERT_TRUE(idle());
    EXPECT_EQ(sheet->errorMessage(), std::nullopt);
    EXPECT_EQ(sheet->statusMessage(), "Sync complete: 3 operation(s) applied.");
    EXPECT_EQ(pillTexts(*sheet), (QStringList{"Upload New 0", "Update 0", "Delete Extra 0", "Identical 3"}));

    // Compared again by the user: still nothing to do.
    QTest::mouseClick(sheet->runDiffButton(), Qt::LeftButton);
    ASSERT_TRUE(idle());
    EXPECT_EQ(pillTexts(*sheet), (QStringList{"Upload New 0", "Update 0", "Delete Extra 0", "Identical 3"}));
    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window().presentedSheet() == nullptr; }, 5000));

    // On the server: the extra is gone, the changed file has the new bytes.
    EXPECT_EQ(namesOnServer(), (std::vector<std::string>{"a.txt", "b.txt", "changed.txt"}));
    EXPECT_EQ(textOf(server.download(folder + "a.txt", {})), "same on both sides");
    EXPECT_EQ(textOf(server.download(folder + "b.txt", {})), "only on this machine");
    EXPECT_EQ(textOf(server.download(folder + "changed.txt", {})), "the new, longer content");
    // The local side is untouched.
    EXPECT_EQ(local.read("changed.txt"), "the new, longer content");
    EXPECT_EQ(test::entriesOf(local.path()), (std::vector<std::string>{"a.txt", "b.txt", "changed.txt"}));
}

} // namespace
} // namespace quillmark
