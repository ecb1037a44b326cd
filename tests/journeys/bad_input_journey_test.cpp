#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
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
#include "support/qt/gated_workspace.hpp"
#include "support/temporary_folder.hpp"
#include "support/tiny_http_server.hpp"
#include "window/file_table_model.hpp"
#include "window/file_table_view.hpp"
#include "window/sidebar_view.hpp"
#include "window/transfer_list_model.hpp"
#include "window/transfer_queue_view.hpp"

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

class BadInputJourney : public JourneyTest {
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
    ConnectionBookmark addS3Bookmark(const QString& name, const std::string& initialPath, const QString& secret)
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
        type(field("secretField"), secret);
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

    // A WebDAV bookmark through the editor, for a server the test plays.
    ConnectionBookmark addWebDAVBookmark(const QString& name, const std::string& endpoint)
    {
        const auto before = appState().bookmarks().size();
        clickToolbar(0);
        auto* sheet = qobject_cast<BookmarkEditorSheet*>(window().presentedSheet());
        EXPECT_NE(sheet, nullptr);
        if (sheet == nullptr) {
            return {};
        }
        auto field = [&](const char* objectName) { return sheet->findChild<QLineEdit*>(objectName); };
        sheet->findChild<QComboBox*>("protocolPicker")->setCurrentIndex(static_cast<int>(StorageProtocol::webDAV));
        type(field("nameField"), name);
        type(field("endpointField"), QString::fromStdString(endpoint));
        type(field("accessKeyField"), "ana");
        type(field("secretField"), "dav-secret");
        type(field("initialPathField"), "/");
        QTest::mouseClick(sheet->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return window().presentedSheet() == nullptr; }, 5000));
        EXPECT_EQ(appState().bookmarks().size(), before + 1);
        const auto saved = appState().bookmarks().back();
        forgetSecretAfterwards(saved.id);
        return saved;
    }

    int sidebarRowOf(const Uuid& id)
    {
        const auto& bookmarks = appState().bookmarks();
        const auto found = std::find_if(bookmarks.begin(), bookmarks.end(),
                                        [&](const ConnectionBookmark& bookmark) { return bookmark.id == id; });
        return found == bookmarks.end() ? -1 : static_cast<int>(found - bookmarks.begin());
    }

    int tableRowOf(PaneSide side, const std::string& name)
    {
        const auto& state = appState().pane(side);
        for (std::size_t row = 0; row < state.displayItemCount(); ++row) {
            if (state.displayItemAt(row).name() == name) {
                return static_cast<int>(row);
            }
        }
        return -1;
    }

    const std::string folder = "/journey-" + Uuid::generate().uuidString() + "/";
    const S3Client server{serverBucket(), test::environment("QM_S3_SECRET_KEY")};
    test::TemporaryFolder files;
    test::TemporarySettings secondMachine;
};

// A wrong secret typed into the editor shows the pane's error state; the
// right one typed over it through "Edit Bookmark…" and "Retry" list the folder.
TEST_F(BadInputJourney, AWrongSecretShowsThePanesErrorAndRetryRecoversAfterTheEdit)
{
    server.upload(test::bytesOf("behind the right secret"), folder + "private.txt", std::nullopt, {});
    startAndShow();
    const auto s3 = addS3Bookmark("Mistyped S3", folder, "not-the-secret");
    openFromSidebar(s3.id, PaneSide::right);
    auto& shown = pane(PaneSide::right);
    ASSERT_EQ(shown.listState(), FilePaneView::ListState::error);
    EXPECT_TRUE(shown.errorLabel()->isVisible());
    EXPECT_FALSE(shown.errorLabel()->text().isEmpty());
    ASSERT_TRUE(shown.retryButton()->isVisible());

    auto* list = window().sidebar()->bookmarkList();
    std::unique_ptr<QMenu> menu(
        window().sidebar()->makeBookmarkMenu(list->model()->index(sidebarRowOf(s3.id), 0), window().sidebar()));
    ASSERT_NE(menu, nullptr);
    QAction* edit = nullptr;
    for (auto* action : menu->actions()) {
        if (action->text() == "Edit Bookmark…") {
            edit = action;
        }
    }
    ASSERT_NE(edit, nullptr);
    edit->trigger();
    auto* sheet = qobject_cast<BookmarkEditorSheet*>(window().presentedSheet());
    ASSERT_NE(sheet, nullptr);
    type(sheet->findChild<QLineEdit*>("secretField"), QString::fromStdString(test::environment("QM_S3_SECRET_KEY")));
    QTest::mouseClick(sheet->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window().presentedSheet() == nullptr; }, 5000));
    EXPECT_EQ(keychain.loadSecret(s3.id), test::environment("QM_S3_SECRET_KEY"));
    waitForPanes();

    QTest::mouseClick(shown.retryButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.listState() == FilePaneView::ListState::table; }, 10000))
        << appState().rightPane().errorMessage().value_or("");
    waitForPanes();
    ASSERT_EQ(appState().rightPane().items().size(), 1u);
    EXPECT_EQ(appState().rightPane().items()[0].name(), "private.txt");
}

// A WebDAV server that announces a file's length, sends part of it and hangs
// up: the download's row ends "Failed" and the file already at the chosen
// place keeps its bytes.
TEST_F(BadInputJourney, AServerGoneMidDownloadEndsTheRowFailedAndKeepsTheExistingFile)
{
    const std::string body(64 * 1024, 'x');
    const std::string multistatus =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:multistatus xmlns:D=\"DAV:\">"
        "<D:response><D:href>/dav/</D:href><D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype>"
        "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>"
        "<D:response><D:href>/dav/big.bin</D:href><D:propstat><D:prop><D:resourcetype/>"
        "<D:getcontentlength>" +
        std::to_string(body.size()) +
        "</D:getcontentlength><D:getlastmodified>Fri, 18 Dec 2026 12:48:04 GMT</D:getlastmodified></D:prop>"
        "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response></D:multistatus>";
    test::TinyHttpServer dav([&](const test::TinyHttpServer::Request& request, const std::atomic<bool>&) {
        if (request.head.rfind("PROPFIND ", 0) == 0) {
            return "HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml; charset=utf-8\r\nContent-Length: " +
                   std::to_string(multistatus.size()) + "\r\nConnection: close\r\n\r\n" + multistatus;
        }
        if (request.head.rfind("GET ", 0) == 0) {
            // The headers promise the whole file; a fifth of it comes, then the connection closes.
            return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body.substr(0, body.size() / 5);
        }
        return std::string("HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    });
    const auto existing = files.write("big.bin", "the bytes that were here first");

    startAndShow();
    const auto bookmark = addWebDAVBookmark("Flaky DAV", dav.url("/dav/"));
    openFromSidebar(bookmark.id, PaneSide::left);
    ASSERT_EQ(pane(PaneSide::left).listState(), FilePaneView::ListState::table)
        << appState().leftPane().errorMessage().value_or("");
    const auto row = tableRowOf(PaneSide::left, "big.bin");
    ASSERT_GE(row, 0);

    // The row's download button, answered with the existing file's place.
    dialogs.answerSave(existing);
    auto* table = pane(PaneSide::left).fileTable();
    const auto actions = table->rowActions()->actionsAt(table->model()->index(row, FileTableModel::actionsColumn));
    const auto download = std::find(actions.begin(), actions.end(), RowActionsDelegate::Action::download);
    ASSERT_NE(download, actions.end());
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->actionButtonRect(row, static_cast<std::size_t>(download - actions.begin())).center());
    ASSERT_EQ(dialogs.saveRequests().size(), 1u);
    EXPECT_EQ(dialogs.saveRequests()[0].proposedName, "big.bin");

    auto* drawer = window().transferDrawer();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return drawer->model()->rowCount() == 1 &&
                   drawer->model()->index(0, 0).data(TransferListModel::statusWordRole).toString() == "Failed";
        },
        15000))
        << drawer->model()->index(0, 0).data(TransferListModel::statusWordRole).toString().toStdString();
    EXPECT_EQ(files.read("big.bin"), "the bytes that were here first");
    EXPECT_EQ(test::entriesOf(files.path()), (std::vector<std::string>{"big.bin"})) << "nothing left aside";
}

// A wrong passphrase on import: the sheet's red line shows the archive's
// own error and no bookmark or secret arrives.
TEST_F(BadInputJourney, AWrongArchivePassphraseImportsNothing)
{
    startAndShow();
    const auto s3 = addS3Bookmark("Archived S3", folder, QString::fromStdString(test::environment("QM_S3_SECRET_KEY")));
    auto* sheet = openChest("the right passphrase");
    ASSERT_NE(sheet, nullptr);
    const auto archive = files.path() / "bookmarks.quillmark";
    dialogs.answerSave(archive);
    QTest::mouseClick(sheet->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reported(*sheet); }, 10000));
    ASSERT_FALSE(sheet->errorLine()->isVisible()) << sheet->errorLine()->text().toStdString();
    QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window().presentedSheet() == nullptr; }, 5000));

    app.reset();
    keychain.deleteSecret(s3.id);
    quietSettings(secondMachine.settings());
    app = std::make_unique<QuillmarkApp>(secondMachine.settings(), keychain, &dialogs);
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    waitForPanes();
    const auto before = appState().bookmarks();

    sheet = openChest("the wrong passphrase");
    ASSERT_NE(sheet, nullptr);
    dialogs.answerOpen({archive});
    QTest::mouseClick(sheet->importButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reported(*sheet); }, 10000));
    ASSERT_TRUE(sheet->errorLine()->isVisible());
    EXPECT_EQ(sheet->errorLine()->text(),
              "Decryption failed. Check your passphrase or verify the file was not modified.");
    EXPECT_FALSE(sheet->statusLine()->isVisible());
    EXPECT_EQ(appState().bookmarks(), before);
    EXPECT_EQ(window().sidebar()->bookmarkList()->model()->rowCount(), static_cast<int>(before.size()));
    EXPECT_EQ(keychain.loadSecret(s3.id), std::nullopt);
    QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window().presentedSheet() == nullptr; }, 5000));
}

} // namespace
} // namespace quillmark
