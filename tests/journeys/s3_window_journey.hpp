#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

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
#include "widgets/tinted_label.hpp"
#include "window/sidebar_view.hpp"

#include "support/bookmark_builder.hpp"
#include "support/ui/named_child.hpp"
#include "support/ui/view_parts.hpp"

namespace quillmark::test {

// The test S3 server's bucket as the tests themselves reach it, past the window.
inline ConnectionBookmark serverBucket()
{
    return BookmarkBuilder(StorageProtocol::minIO)
        .endpoint(environment("QM_S3_ENDPOINT"))
        .bucket(environment("QM_S3_BUCKET"))
        .user(environment("QM_S3_ACCESS_KEY"))
        .region("us-east-1")
        .usePathStyle(true);
}

// A journey with a folder of its own on the S3 server, emptied afterwards,
// and the steps a user takes in the window to get there: the toolbar's
// buttons, the editor filled in by typing, a bookmark's row in the sidebar.
class S3WindowJourney : public JourneyTest {
protected:
    void TearDown() override
    {
        JourneyTest::TearDown();
        try {
            for (const auto& item : server.listDirectory(folder, {})) {
                server.deletePath(item.path(), {});
            }
        } catch (const std::exception&) {
        }
    }

    static std::string rightSecret() { return environment("QM_S3_SECRET_KEY"); }

    using JourneyTest::openFromSidebar;
    using JourneyTest::type;

    static void type(QLineEdit* into, const QString& text)
    {
        ASSERT_NE(into, nullptr);
        into->setFocus();
        into->selectAll();
        QTest::keyClicks(into, text);
    }

    static QLineEdit* field(BookmarkEditorSheet& sheet, const char* objectName)
    {
        return sheet.findChild<QLineEdit*>(objectName);
    }

    // A new bookmark of the kind through the editor, opened by the sidebar's
    // "Add Connection", filled in by the test and saved with its button.
    ConnectionBookmark addBookmark(StorageProtocol kind, const std::function<void(BookmarkEditorSheet&)>& fill)
    {
        const auto before = appState().bookmarks().size();
        QTest::mouseClick(
            test::namedChild<QToolButton>(*test::namedChild<SidebarView>(window(), "sidebar"), "addConnectionButton"),
            Qt::LeftButton);
        auto* sheet = qobject_cast<BookmarkEditorSheet*>(window().presentedSheet());
        EXPECT_NE(sheet, nullptr);
        if (sheet == nullptr) {
            return {};
        }
        sheet->findChild<QComboBox*>("protocolPicker")->setCurrentIndex(static_cast<int>(kind.kind()));
        fill(*sheet);
        QTest::mouseClick(sheet->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return window().presentedSheet() == nullptr; }, 5000));
        EXPECT_EQ(appState().bookmarks().size(), before + 1);
        const auto saved = appState().bookmarks().back();
        forgetSecretAfterwards(saved.id);
        return saved;
    }

    // The editor filled in as a user fills it for the test bucket, the secret typed.
    ConnectionBookmark addS3Bookmark(const QString& name, const std::string& initialPath,
                                     const std::string& secret = rightSecret())
    {
        const auto saved = addBookmark(StorageProtocol::minIO, [&](BookmarkEditorSheet& sheet) {
            type(field(sheet, "nameField"), name);
            type(field(sheet, "endpointField"), QString::fromStdString(environment("QM_S3_ENDPOINT")));
            type(field(sheet, "regionField"), "us-east-1");
            type(field(sheet, "bucketField"), QString::fromStdString(environment("QM_S3_BUCKET")));
            auto* pathStyle = sheet.findChild<QCheckBox*>("pathStyleToggle");
            if (!pathStyle->isChecked()) {
                QTest::mouseClick(pathStyle, Qt::LeftButton, {}, QPoint(4, pathStyle->height() / 2));
            }
            type(field(sheet, "accessKeyField"), QString::fromStdString(environment("QM_S3_ACCESS_KEY")));
            type(field(sheet, "secretField"), QString::fromStdString(secret));
            type(field(sheet, "initialPathField"), QString::fromStdString(initialPath));
        });
        EXPECT_TRUE(saved.usePathStyle);
        return saved;
    }

    // The sidebar's "Mount Local Folder…" into the pane it targets, the folder panel answered.
    void mountLocalFolder(const std::filesystem::path& folderOnDisk)
    {
        const auto before = appState().bookmarks().size();
        dialogs.answerOpen({folderOnDisk});
        QTest::mouseClick(test::namedChild<QToolButton>(*test::namedChild<SidebarView>(window(), "sidebar"),
                                                        "mountLocalFolderButton"),
                          Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return appState().bookmarks().size() == before + 1; }, 5000));
        waitForPanes();
    }

    int sidebarRowOf(const Uuid& id)
    {
        const auto& bookmarks = appState().bookmarks();
        const auto found = std::find_if(bookmarks.begin(), bookmarks.end(),
                                        [&](const ConnectionBookmark& bookmark) { return bookmark.id == id; });
        return found == bookmarks.end() ? -1 : static_cast<int>(found - bookmarks.begin());
    }

    // A click on the bookmark's row in the sidebar, with the pane chosen first.
    void openFromSidebar(const Uuid& id, PaneSide side)
    {
        QTest::mouseClick(test::openInSegmentOf(*test::namedChild<SidebarView>(window(), "sidebar"), side),
                          Qt::LeftButton);
        const auto row = sidebarRowOf(id);
        ASSERT_GE(row, 0);
        auto* list =
            test::namedChild<QListView>(*test::namedChild<SidebarView>(window(), "sidebar"), "sidebarBookmarks");
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(row, 0)).center());
        ASSERT_EQ(appState().pane(side).selectedBookmarkID(), id);
        waitForPanes();
    }

    // The chest sheet, opened by the toolbar's button, its passphrase typed.
    ChestExportImportSheet* openChest(const QString& passphrase)
    {
        clickToolbarButton("chestAction");
        auto* sheet = qobject_cast<ChestExportImportSheet*>(window().presentedSheet());
        EXPECT_NE(sheet, nullptr);
        if (sheet != nullptr) {
            type(test::namedChild<QLineEdit>(*sheet, "passphraseField"), passphrase);
        }
        return sheet;
    }

    // Export or import done: one of the sheet's two lines shows.
    static bool reported(const ChestExportImportSheet& sheet)
    {
        return test::namedChild<QLabel>(sheet, "statusLine")->isVisible() ||
               test::namedChild<QLabel>(sheet, "errorLine")->isVisible();
    }

    // The sheet closed by its "Done" button.
    void closeChest(ChestExportImportSheet& sheet)
    {
        QTest::mouseClick(test::namedChild<QPushButton>(sheet, "doneButton"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window().presentedSheet() == nullptr; }, 5000));
    }

    // A second start of the program: the window closed, then opened over an
    // empty settings store and the same keyring.
    void restartWithEmptySettings()
    {
        app.reset();
        test::quietLaunch(secondMachine.settings());
        app = std::make_unique<QuillmarkApp>(secondMachine.settings(), keychain, &dialogs);
        window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        waitForPanes();
    }

    const std::string folder = "/journey-" + Uuid::generate().uuidString() + "/";
    const S3Client server{serverBucket(), rightSecret()};
    TemporarySettings secondMachine;
};

} // namespace quillmark::test
