/*
 * Runs one S3 session through the real window, where each stage needs what the one before it left:
 * the saved bookmark opens the pane, the pane takes the drop, and the uploaded row gives the
 * presigned link. Saving, listing, transferring and signing are waited for with a time limit,
 * since they may end after the click that starts them. Results are read from the app's state and
 * then checked outside the window, by an S3 client with its own settings and by plain HTTP
 * requests.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stop_token>
#include <string>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QUrl>

#include "journeys/journey.hpp"
#include "network/http_transport.hpp"
#include "network/s3_client.hpp"
#include "sheets/bookmark_editor_sheet.hpp"
#include "sheets/presigned_url_sheet.hpp"
#include "support/qt/s3_server_bookmark.hpp"
#include "support/temporary_folder.hpp"
#include "support/ui/named_child.hpp"
#include "support/ui/screenshots.hpp"
#include "window/file_table_model.hpp"
#include "window/file_table_view.hpp"
#include "window/sidebar_view.hpp"
#include "window/transfer_list_model.hpp"
#include "window/transfer_queue_view.hpp"

namespace quillmark {
namespace {

using Action = RowActionsDelegate::Action;

// Each test gets a random folder in the shared bucket and a scratch folder on disk, so objects
// left by another run cannot appear in its listings.
class S3JourneyTest : public test::JourneyTest {
protected:
    // The server seen with its own fixed credentials, not through the window.
    S3Client serverClient() const
    {
        // Built here and not taken from the app's bookmarks, so a wrong setting saved by the
        // editor cannot also mislead the check.
        auto bookmark = test::s3ServerBookmark("Check");
        bookmark.bucket = bucket;
        return S3Client(bookmark, test::s3ServerKey);
    }

    const std::string bucket = test::environment("QM_S3_BUCKET");
    const std::string folder = "/journey-" + Uuid::generate().uuidString() + "/";
    test::TemporaryFolder local;
};

// A user adds the S3 server as a bookmark with the secret typed in, opens it
// in the right pane, drops a file from the file manager onto it, and shares
// the uploaded object by a presigned link that works without credentials.
TEST_F(S3JourneyTest, AnS3BookmarkTakesADroppedFileAndSharesItByAPresignedLink)
{
    // SetUp asks for the endpoint but not for the bucket name, so a missing name stops the test
    // here and not later as a puzzling server error.
    ASSERT_FALSE(bucket.empty());
    startAndShow();
    // Counted before the editor opens, because the check after saving expects exactly one more and
    // then takes back() as the new bookmark.
    const auto bookmarksBefore = appState().bookmarks().size();

    // The editor, from the toolbar's first button.
    ASSERT_NO_FATAL_FAILURE(clickToolbarButton("addConnectionAction"));
    ASSERT_EQ(window().presentedSheetKind(), DualPaneWorkspaceView::Sheet::bookmarkEditor);
    auto* editor = qobject_cast<BookmarkEditorSheet*>(window().presentedSheet());
    ASSERT_NE(editor, nullptr);
    // A failed ASSERT inside a helper leaves only that helper; the wrapper is what ends the test,
    // so later steps do not run on a half-filled editor.
    ASSERT_NO_FATAL_FAILURE(pickKind(*editor, StorageProtocol::minIO));
    ASSERT_NO_FATAL_FAILURE(type(*editor, "nameField", "Journey S3"));
    ASSERT_NO_FATAL_FAILURE(
        type(*editor, "endpointField", QString::fromStdString(test::environment("QM_S3_ENDPOINT"))));
    ASSERT_NO_FATAL_FAILURE(type(*editor, "bucketField", QString::fromStdString(bucket)));
    ASSERT_NO_FATAL_FAILURE(
        type(*editor, "accessKeyField", QString::fromStdString(test::environment("QM_S3_ACCESS_KEY"))));
    ASSERT_NO_FATAL_FAILURE(
        type(*editor, "secretField", QString::fromStdString(test::environment("QM_S3_SECRET_KEY"))));
    ASSERT_NO_FATAL_FAILURE(type(*editor, "initialPathField", QString::fromStdString(folder)));
    auto* pathStyle = editor->findChild<QCheckBox*>(QStringLiteral("pathStyleToggle"));
    // A click toggles, so it is sent only when the box is off; on a box already on it would turn
    // path style off.
    if (!pathStyle->isChecked()) {
        QTest::mouseClick(pathStyle, Qt::LeftButton);
    }
    ASSERT_TRUE(pathStyle->isChecked());
    QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
    // The sheet goes away once the save succeeds. The message after it is evaluated only on
    // failure, when the editor is still presented and can be asked for its error.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window().presentedSheet() == nullptr; }, 5000))
        << (editor->errorMessage() ? editor->errorMessage()->toStdString() : "");
    ASSERT_EQ(appState().bookmarks().size(), bookmarksBefore + 1);
    const auto saved = appState().bookmarks().back();
    // Registered before the checks that follow, so TearDown removes the secret even if one of them
    // ends the test.
    forgetSecretAfterwards(saved.id);
    EXPECT_EQ(saved.name, "Journey S3");
    EXPECT_EQ(saved.initialPath, folder);
    EXPECT_EQ(saved.region, "us-east-1") << "MinIO's own region, chosen straight from the first kind";
    EXPECT_TRUE(saved.usePathStyle);
    // The bookmark carries no secret to compare, so the typed one is looked up in the keyring
    // under the bookmark's id.
    EXPECT_EQ(keychain.loadSecret(saved.id), test::environment("QM_S3_SECRET_KEY"));

    ASSERT_NO_FATAL_FAILURE(openFromSidebar(saved.name, PaneSide::right));
    // The id is part of the condition because startAndShow has already waited for a first listing;
    // the loading flags alone could describe the pane's earlier content.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto& right = appState().rightPane();
            return right.selectedBookmarkID() == saved.id && right.hasLoadedOnce() && !right.isLoading();
        },
        10000));
    ASSERT_FALSE(appState().rightPane().errorMessage()) << *appState().rightPane().errorMessage();
    EXPECT_EQ(appState().rightPane().currentPath(), folder);

    // A file from the file manager, dropped onto the pane.
    std::string content = "Quarterly figures\n";
    // 131 is odd, so any 256 steps in a row give every byte value once: 7, 138, 13 and so on. With
    // the 18 bytes of text the file has 70018 bytes, zeros and invalid UTF-8 among them, which
    // would expose any handling of the content as text.
    for (int byte = 0; byte < 70000; ++byte) {
        content.push_back(static_cast<char>((byte * 131 + 7) % 256));
    }
    // The space, the accented letter and the plus sign each need percent-encoding in a URL, so the
    // name tests the object path in both the upload and the signed link.
    const std::string fileName = "Quarterly r\xc3\xa9port + plan.bin";
    const auto source = local.write(fileName, content);
    auto& right = pane(PaneSide::right);
    // The events keep only a pointer to this data, so it has to outlive all three of them.
    std::unique_ptr<QMimeData> data(new QMimeData);
    data->setUrls({QUrl::fromLocalFile(QString::fromStdString(source.string()))});
    const QPoint centre = right.rect().center();
    // Enter, move and drop are sent in the order a real drag delivers them. sendEvent returns
    // after the pane has handled the event, so isAccepted can be read at once.
    QDragEnterEvent enter(centre, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&right, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDragMoveEvent move(centre, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&right, &move);
    QDropEvent drop(centre, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&right, &drop);
    ASSERT_TRUE(drop.isAccepted());

    auto* drawer = test::namedChild<TransferQueueView>(window(), "transferDrawer");
    // Exactly one row is expected: a drop handled twice would queue two transfers and run into the
    // time limit, as would a failed one.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return drawer->model()->rowCount() == 1 &&
                   drawer->model()->index(0, 0).data(TransferListModel::statusWordRole).toString() == "Completed";
        },
        15000));
    // A completed transfer does not yet mean a refreshed listing, and the presign button needs the
    // row.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf(PaneSide::right, fileName) >= 0; }, 10000));

    // The server holds the file's bytes under the bookmark's folder.
    const auto client = serverClient();
    const auto objectPath = folder + fileName;
    EXPECT_EQ(client.download(objectPath, {}), ByteBuffer(content.begin(), content.end()));
    test::grabInBothPalettes(&window(), "journey-s3-uploaded");

    // A presigned link from the row's button, copied by the sheet's button.
    ASSERT_NO_FATAL_FAILURE(clickRowButton(PaneSide::right, fileName, Action::presign));
    ASSERT_EQ(window().presentedSheetKind(), DualPaneWorkspaceView::Sheet::presignedLink);
    auto* sheet = qobject_cast<PresignedURLSheet*>(window().presentedSheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->item().path(), objectPath);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !sheet->isGenerating() && test::namedChild<QPushButton>(*sheet, "copyButton")->isEnabled(); },
        10000))
        << (sheet->errorMessage() ? sheet->errorMessage()->toStdString() : "");
    // A known text replaces whatever the clipboard held, so a copy button that does nothing cannot
    // pass.
    QGuiApplication::clipboard()->setText(QStringLiteral("nothing yet"));
    QTest::mouseClick(test::namedChild<QPushButton>(*sheet, "copyButton"), Qt::LeftButton);
    const auto link = QGuiApplication::clipboard()->text().toStdString();
    ASSERT_EQ(link, sheet->generatedURL().value_or(QString()).toStdString());
    EXPECT_NE(link.find("X-Amz-Signature="), std::string::npos) << link;
    // The region is part of the signature's credential scope, whose slashes appear as %2F in the
    // query.
    EXPECT_NE(link.find("%2Fus-east-1%2Fs3%2Faws4_request"), std::string::npos) << link;
    test::grabInBothPalettes(sheet, "journey-s3-presign-sheet");

    // Anyone with the link gets the bytes; no header, no key.
    HttpRequest get;
    get.url = link;
    const auto fetched = HttpTransport::perform(get, {});
    EXPECT_EQ(fetched.statusCode, 200) << fetched.bodyPrefix(300);
    EXPECT_EQ(fetched.body, ByteBuffer(content.begin(), content.end()));
    // The server checks the link's signature: a changed one is refused.
    HttpRequest tampered;
    tampered.url = link;
    // Index of the signature's first character: the place of the parameter name plus its 16
    // characters.
    const auto signature = tampered.url.find("X-Amz-Signature=") + std::string("X-Amz-Signature=").size();
    // A 0 becomes 1 and anything else becomes 0, so the digit differs in every case and the
    // signature stays valid hex of the same length. The refusal is then about its value, not its
    // form.
    tampered.url[signature] = tampered.url[signature] == '0' ? '1' : '0';
    EXPECT_EQ(HttpTransport::perform(tampered, {}).statusCode, 403);

    QTest::mouseClick(test::namedChild<QPushButton>(*sheet, "closeButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window().presentedSheet() == nullptr; }, 5000));
    EXPECT_FALSE(window().presignTarget());

    // The base TearDown removes secrets but nothing from the bucket, so the object is deleted
    // here.
    client.deletePath(objectPath, {});
}

} // namespace
} // namespace quillmark
