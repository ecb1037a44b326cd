/*
 * Drives the main window through three failures: a refused S3 login, a download cut short and an
 * archive opened with the wrong passphrase. Each test starts the application, makes its bookmark
 * through the editor and provokes the failure with mouse clicks. Waits go through qWaitFor, which
 * keeps the event loop turning so that the work behind a click can finish. A file dialog's answer
 * has to be set before the click that asks for it. The checks then compare what the widgets show
 * with the application state, the keyring or the files on disk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "journeys/s3_window_journey.hpp"
#include "sheets/bookmark_editor_sheet.hpp"
#include "sheets/chest_export_import_sheet.hpp"
#include "widgets/tinted_label.hpp"
#include "support/listing_helpers.hpp"
#include "support/qt/gated_workspace.hpp"
#include "support/temporary_folder.hpp"
#include "support/tiny_http_server.hpp"
#include "support/ui/named_child.hpp"
#include "window/file_table_model.hpp"
#include "window/file_table_view.hpp"
#include "window/sidebar_view.hpp"
#include "window/transfer_list_model.hpp"
#include "window/transfer_queue_view.hpp"

namespace quillmark {
namespace {

class BadInputJourney : public test::S3WindowJourney {
protected:
    // A WebDAV bookmark through the editor, for a server the test plays.
    ConnectionBookmark addWebDAVBookmark(const QString& name, const std::string& endpoint)
    {
        // The account is arbitrary: the server in the download test looks only at the request's
        // method and answers without checking credentials.
        return addBookmark(StorageProtocol::webDAV, [&](BookmarkEditorSheet& sheet) {
            type(field(sheet, "nameField"), name);
            type(field(sheet, "endpointField"), QString::fromStdString(endpoint));
            type(field(sheet, "accessKeyField"), "ana");
            type(field(sheet, "secretField"), "dav-secret");
            type(field(sheet, "initialPathField"), "/");
        });
    }

    // Gives the row of the first entry with this name, or -1 when the pane shows none. It walks
    // the display items because the result is used as a row of the table's model, so the two must
    // be in the same order.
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

    // GoogleTest builds a new fixture for each test, so no file of one test is seen by another;
    // the check for leftover files relies on that.
    test::TemporaryFolder files;
};

// A wrong secret typed into the editor shows the pane's error state; the
// right one typed over it through "Edit Bookmark…" and "Retry" list the folder.
TEST_F(BadInputJourney, AWrongSecretShowsThePanesErrorAndRetryRecoversAfterTheEdit)
{
    server.upload(test::bytesOf("behind the right secret"), folder + "private.txt", std::nullopt, {});
    startAndShow();
    const auto s3 = addS3Bookmark("Mistyped S3", folder, "not-the-secret");
    openFromSidebar(s3.id, PaneSide::right);
    // The same pane is followed through the failure, the edit and the retry.
    auto& shown = pane(PaneSide::right);
    ASSERT_EQ(shown.listState(), FilePaneView::ListState::error);
    EXPECT_TRUE(test::namedChild<QLabel>(shown, "errorLabel")->isVisible());
    // Only the start is compared, so the text after the status code may change freely. The 403
    // shows that the server answered and refused, which a failed connection would not.
    EXPECT_TRUE(test::namedChild<QLabel>(shown, "errorLabel")->text().startsWith("HTTP 403"))
        << test::namedChild<QLabel>(shown, "errorLabel")->text().toStdString();
    ASSERT_TRUE(test::namedChild<QPushButton>(shown, "retryButton")->isVisible());

    // The row's context menu, asked for as the desktop asks (a right click
    // or the menu key), and its "Edit Bookmark…" item clicked.
    auto* list = test::namedChild<QListView>(*test::namedChild<SidebarView>(window(), "sidebar"), "sidebarBookmarks");
    // visualRect answers in viewport coordinates, so the event goes to the viewport rather than to
    // the list, and only the global position needs mapping.
    const auto rowCentre = list->visualRect(list->model()->index(sidebarRowOf(s3.id), 0)).center();
    // sendEvent delivers before it returns, so the event can live on the stack. A handler that ran
    // its menu with exec() would hold the test here until the menu closed.
    QContextMenuEvent request(QContextMenuEvent::Mouse, rowCentre, list->viewport()->mapToGlobal(rowCentre));
    QApplication::sendEvent(list->viewport(), &request);
    // Becomes null by itself if the menu is deleted, so the wait never touches a dead popup.
    QPointer<QMenu> menu;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return !menu.isNull() && menu->isVisible();
        },
        5000));
    // The item is found by its exact text, ellipsis character included; renaming it leaves this
    // null and stops the test at the assertion below.
    QAction* edit = nullptr;
    for (auto* action : menu->actions()) {
        if (action->text() == "Edit Bookmark…") {
            edit = action;
        }
    }
    ASSERT_NE(edit, nullptr);
    // actionGeometry is relative to the menu, so the click is sent to the menu itself and takes
    // the user's path instead of calling trigger().
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(edit).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window().presentedSheet() != nullptr; }, 5000));
    // Shows that the menu acted on the row that was clicked and not on another bookmark.
    EXPECT_EQ(window().editingBookmark()->id, s3.id);
    auto* sheet = qobject_cast<BookmarkEditorSheet*>(window().presentedSheet());
    ASSERT_NE(sheet, nullptr);
    // Only the secret is retyped. The sheet pointer is not used after the save, since the window
    // then lets go of the sheet.
    type(sheet->findChild<QLineEdit*>("secretField"), QString::fromStdString(rightSecret()));
    QTest::mouseClick(sheet->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window().presentedSheet() == nullptr; }, 5000));
    EXPECT_EQ(keychain.loadSecret(s3.id), rightSecret());
    // Comes before the state check so that a listing started by the save could not slip past it
    // unnoticed.
    waitForPanes();
    // The pane still shows the error: the Retry below is what lists again.
    ASSERT_EQ(shown.listState(), FilePaneView::ListState::error);
    ASSERT_TRUE(test::namedChild<QPushButton>(shown, "retryButton")->isVisible());

    QTest::mouseClick(test::namedChild<QPushButton>(shown, "retryButton"), Qt::LeftButton);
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
    // 65,536 bytes of "x", a content that cannot be mistaken for the text of the file already on
    // disk.
    const std::string body(64 * 1024, 'x');
    // The listing holds the folder itself, marked as a collection, and one file. Its length is
    // taken from the body, so the listing and the GET headers announce the same 65,536 bytes.
    const std::string multistatus =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:multistatus xmlns:D=\"DAV:\">"
        "<D:response><D:href>/dav/</D:href><D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype>"
        "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>"
        "<D:response><D:href>/dav/big.bin</D:href><D:propstat><D:prop><D:resourcetype/>"
        "<D:getcontentlength>" +
        std::to_string(body.size()) +
        "</D:getcontentlength><D:getlastmodified>Fri, 18 Dec 2026 12:48:04 GMT</D:getlastmodified></D:prop>"
        "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response></D:multistatus>";
    // The handler captures both texts by reference. They are declared before the server and so are
    // destroyed after it.
    test::TinyHttpServer dav([&](const test::TinyHttpServer::Request& request, const std::atomic<bool>&) {
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test; the trailing space keeps a longer method name from matching.
        if (request.head.rfind("PROPFIND ", 0) == 0) {
            return "HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml; charset=utf-8\r\nContent-Length: " +
                   std::to_string(multistatus.size()) + "\r\nConnection: close\r\n\r\n" + multistatus;
        }
        if (request.head.rfind("GET ", 0) == 0) {
            // The headers promise the whole file; a fifth of it comes, then the connection closes.
            return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body.substr(0, body.size() / 5);
        }
        // The explicit std::string is needed: the lambda's return type is deduced, and a bare
        // literal would disagree with the other two returns.
        return std::string("HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    });
    const auto existing = files.write("big.bin", "the bytes that were here first");

    startAndShow();
    // The endpoint's path is the folder named in the listing's hrefs, so "/dav/big.bin" is an
    // entry directly inside it.
    const auto bookmark = addWebDAVBookmark("Flaky DAV", dav.url("/dav/"));
    openFromSidebar(bookmark.id, PaneSide::left);
    ASSERT_EQ(pane(PaneSide::left).listState(), FilePaneView::ListState::table)
        << appState().leftPane().errorMessage().value_or("");
    const auto row = tableRowOf(PaneSide::left, "big.bin");
    ASSERT_GE(row, 0);

    // The row's download button, answered with the existing file's place.
    dialogs.answerSave(existing);
    auto* table = test::namedChild<FileTableView>(pane(PaneSide::left), "fileTable");
    // The button is looked up by its action, not by a fixed place: the distance from the start of
    // the list is the button number that actionButtonRect takes.
    const auto actions = table->rowActions()->actionsAt(table->model()->index(row, FileTableModel::actionsColumn));
    const auto download = std::find(actions.begin(), actions.end(), RowActionsDelegate::Action::download);
    ASSERT_NE(download, actions.end());
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->actionButtonRect(row, static_cast<std::size_t>(download - actions.begin())).center());
    // There is no wait before this check, so the click has to ask for the save place before it
    // returns.
    ASSERT_EQ(dialogs.saveRequests().size(), 1u);
    EXPECT_EQ(dialogs.saveRequests()[0].proposedName, "big.bin");

    auto* drawer = test::namedChild<TransferQueueView>(window(), "transferDrawer");
    // Only 13,107 of the promised 65,536 bytes arrive, and the row must not pass for completed.
    // The row count is tested first because the drawer may still be empty on early rounds.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return drawer->model()->rowCount() == 1 &&
                   drawer->model()->index(0, 0).data(TransferListModel::statusWordRole).toString() == "Failed";
        },
        15000))
        << drawer->model()->index(0, 0).data(TransferListModel::statusWordRole).toString().toStdString();
    ASSERT_EQ(appState().transfers().size(), 1u);
    EXPECT_TRUE(appState().transfers()[0].errorMessage.has_value());
    // A download written straight over the chosen file would have replaced this text with a run of
    // "x".
    EXPECT_EQ(files.read("big.bin"), "the bytes that were here first");
    // A partial file left beside the target would appear here as a second name.
    EXPECT_EQ(files.names(), (std::vector<std::string>{"big.bin"})) << "nothing left aside";
}

// A wrong passphrase on import: the sheet's red line shows the archive's
// own error and no bookmark or secret arrives.
TEST_F(BadInputJourney, AWrongArchivePassphraseImportsNothing)
{
    startAndShow();
    const auto s3 = addS3Bookmark("Archived S3", folder);
    // This passphrase locks the archive; the import below differs from the export only in using
    // another one.
    auto* sheet = openChest("the right passphrase");
    ASSERT_NE(sheet, nullptr);
    const auto archive = files.path() / "bookmarks.quillmark";
    dialogs.answerSave(archive);
    QTest::mouseClick(test::namedChild<QPushButton>(*sheet, "exportButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reported(*sheet); }, 10000));
    ASSERT_FALSE(test::namedChild<QLabel>(*sheet, "errorLine")->isVisible())
        << test::namedChild<QLabel>(*sheet, "errorLine")->text().toStdString();
    closeChest(*sheet);

    // The export leaves the secret in the keyring. With it removed, a secret found at the end
    // could only have come from the import.
    keychain.deleteSecret(s3.id);
    restartWithEmptySettings();
    // A copy, not a reference, so the later comparison is with the list as it stood before the
    // import. Comparing with an empty list would not do, as a fresh start brings the demo
    // bookmarks.
    const auto before = appState().bookmarks();

    sheet = openChest("the wrong passphrase");
    ASSERT_NE(sheet, nullptr);
    dialogs.answerOpen({archive});
    QTest::mouseClick(test::namedChild<QPushButton>(*sheet, "importButton"), Qt::LeftButton);
    // The wait ends on success and failure alike; the lines below tell which one it was.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reported(*sheet); }, 10000));
    ASSERT_TRUE(test::namedChild<QLabel>(*sheet, "errorLine")->isVisible());
    EXPECT_EQ(test::namedChild<QLabel>(*sheet, "errorLine")->text(),
              "Decryption failed. Check your passphrase or verify the file was not modified.");
    EXPECT_FALSE(test::namedChild<QLabel>(*sheet, "statusLine")->isVisible());
    EXPECT_EQ(appState().bookmarks(), before);
    // The sidebar is counted as well as the state, so a row added to the view alone would also be
    // caught.
    EXPECT_EQ(test::namedChild<QListView>(*test::namedChild<SidebarView>(window(), "sidebar"), "sidebarBookmarks")
                  ->model()
                  ->rowCount(),
              static_cast<int>(before.size()));
    EXPECT_EQ(keychain.loadSecret(s3.id), std::nullopt);
    closeChest(*sheet);
}

} // namespace
} // namespace quillmark
