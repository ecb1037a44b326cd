/*
 * Takes a WebDAV bookmark through a full round in the right pane: create a folder, enter it,
 * upload, download, delete, go back up and delete the folder. Each action starts from a widget and
 * is followed by a wait on the app's state, because the next one needs the refreshed rows. The
 * server's root is also reachable as a directory on this machine, so results are compared with the
 * files on its disk and not only with what the server reports. The fixture's helpers hold these
 * waits and bring both sides into one comparable form.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "journeys/journey.hpp"
#include "sheets/bookmark_editor_sheet.hpp"
#include "support/temporary_folder.hpp"
#include "support/ui/named_child.hpp"
#include "support/ui/screenshots.hpp"
#include "window/file_table_model.hpp"
#include "window/file_table_view.hpp"
#include "window/new_folder_dialog.hpp"
#include "window/sidebar_view.hpp"
#include "storage/transfer_status.hpp"

namespace quillmark {
namespace {

using Action = RowActionsDelegate::Action;

// Gives an empty string for a file that cannot be opened, so a missing file shows up as a failed
// comparison and not as an exception.
std::string contentOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // The stream buffer iterator takes every byte as it is, while formatted reading would skip
    // white space.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Types text key by key; a letter beyond ASCII comes as a key event carrying
// only its text, as an input method sends it.
void typeInto(QWidget* widget, const QString& text)
{
    for (const QChar character : text) {
        // keyClick takes a plain char, which is enough for ASCII; a letter such as U+00FC goes the
        // other way.
        if (character.unicode() < 0x80) {
            QTest::keyClick(widget, character.toLatin1());
        } else {
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(character), Qt::NoModifier);
        }
    }
}

class WebDAVJourneyTest : public test::JourneyTest {
protected:
    // Looked up at each call, so no pointer to the table is kept between steps.
    FileTableView& table() { return *test::namedChild<FileTableView>(pane(PaneSide::right), "fileTable"); }

    void doubleClickName(const std::string& name)
    {
        const int row = rowOf(PaneSide::right, name);
        ASSERT_GE(row, 0) << name;
        // visualRect is in the viewport's coordinates, so the viewport has to receive the clicks.
        // The point is taken once, and both clicks land on the same spot.
        const auto point = table().visualRect(table().model()->index(row, FileTableModel::nameColumn)).center();
        QTest::mouseClick(table().viewport(), Qt::LeftButton, {}, point);
        QTest::mouseDClick(table().viewport(), Qt::LeftButton, {}, point);
    }

    // True once the pane shows this path with loading ended, false after ten seconds. The path
    // matters because startAndShow has already seen a first listing, so the two flags alone would
    // not tell the new folder from the old one.
    bool waitForRightPane(const std::string& path)
    {
        return QTest::qWaitFor(
            [&] {
                const auto& right = appState().rightPane();
                return right.currentPath() == path && right.hasLoadedOnce() && !right.isLoading();
            },
            10000);
    }

    // Waits for an end of either kind, so a failed transfer returns promptly and the caller has to
    // check the status.
    bool allTransfersEnded(std::size_t count)
    {
        return QTest::qWaitFor(
            [&] {
                const auto& rows = appState().transfers();
                // The number is compared first, because all_of is true for an empty list and would
                // pass before the transfers are queued.
                return rows.size() == count && std::all_of(rows.begin(), rows.end(), [](const auto& row) {
                           return row.status == TransferStatus::completed || row.status == TransferStatus::failed;
                       });
            },
            15000);
    }

    // What the pane lists, name to size, without the ".." row.
    std::map<std::string, std::int64_t> shownInRightPane()
    {
        std::map<std::string, std::int64_t> shown;
        const auto& state = appState().rightPane();
        for (std::size_t row = 0; row < state.displayItemCount(); ++row) {
            const auto& item = state.displayItemAt(row);
            if (!item.isParentDirectory()) {
                // A folder gets a slash and size 0, since listings and file systems differ on a
                // folder's size. onDisk uses the same form, so the two maps compare directly,
                // whatever the order of the rows.
                shown[item.name() + (item.isDirectory() ? "/" : "")] = item.isDirectory() ? 0 : item.size();
            }
        }
        return shown;
    }

    // The same map read from the server's disk. It covers one level and does not go into
    // subfolders.
    static std::map<std::string, std::int64_t> onDisk(const std::filesystem::path& folder)
    {
        std::map<std::string, std::int64_t> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const auto name = entry.path().filename().string();
            if (entry.is_directory()) {
                found[name + "/"] = 0;
            } else {
                // file_size is unsigned and the map holds the signed type, hence the cast.
                found[name] = static_cast<std::int64_t>(entry.file_size());
            }
        }
        return found;
    }

    test::TemporaryFolder local;
};

// A user adds the WebDAV server with the password typed in, makes a folder
// on it, goes into it, uploads two files by the panel, downloads one back by
// its row button, deletes the other, and the server keeps what the pane shows;
// then the folder itself goes, with what is left in it.
TEST_F(WebDAVJourneyTest, AWebDAVBookmarkMakesAFolderUploadsDownloadsAndDeletes)
{
    // SetUp covers the server's address; its directory on disk is needed by this test alone.
    QM_REQUIRE_SERVICE("QM_WEBDAV_ROOT");
    const std::filesystem::path serverRoot = test::environment("QM_WEBDAV_ROOT");
    startAndShow();

    ASSERT_NO_FATAL_FAILURE(clickToolbarButton("addConnectionAction"));
    ASSERT_EQ(window().presentedSheetKind(), DualPaneWorkspaceView::Sheet::bookmarkEditor);
    auto* editor = qobject_cast<BookmarkEditorSheet*>(window().presentedSheet());
    ASSERT_NE(editor, nullptr);
    ASSERT_NO_FATAL_FAILURE(pickKind(*editor, StorageProtocol::webDAV));
    ASSERT_NO_FATAL_FAILURE(type(*editor, "nameField", "Journey DAV"));
    ASSERT_NO_FATAL_FAILURE(type(*editor, "endpointField", QString::fromStdString(test::environment("QM_WEBDAV_URL"))));
    ASSERT_NO_FATAL_FAILURE(
        type(*editor, "accessKeyField", QString::fromStdString(test::environment("QM_WEBDAV_USER"))));
    ASSERT_NO_FATAL_FAILURE(
        type(*editor, "secretField", QString::fromStdString(test::environment("QM_WEBDAV_PASSWORD"))));
    QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window().presentedSheet() == nullptr; }, 5000))
        << (editor->errorMessage() ? editor->errorMessage()->toStdString() : "");
    const auto saved = appState().bookmarks().back();
    // Done before any further check, so the password leaves the keyring however the test ends.
    forgetSecretAfterwards(saved.id);
    ASSERT_EQ(saved.name, "Journey DAV");
    EXPECT_EQ(saved.storageProtocol, StorageProtocol::webDAV);

    ASSERT_NO_FATAL_FAILURE(openFromSidebar(saved.name, PaneSide::right));
    // The bookmark is waited for first: the path "/" by itself does not say whose root the pane is
    // showing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return appState().rightPane().selectedBookmarkID() == saved.id; }, 5000));
    ASSERT_TRUE(waitForRightPane("/"));
    ASSERT_FALSE(appState().rightPane().errorMessage()) << *appState().rightPane().errorMessage();

    // A folder of this run's own, by the pane's new-folder alert.
    const auto folderName = "Journey B\xc3\xbc"
                            "cher " +
                            Uuid::generate().uuidString().substr(0, 8);
    auto& right = pane(PaneSide::right);
    QTest::mouseClick(test::namedChild<QToolButton>(right, "newFolderButton"), Qt::LeftButton);
    ASSERT_TRUE(right.showingNewFolderAlert());
    // The name has spaces and a letter beyond ASCII, so both ways of typing in typeInto are used.
    typeInto(test::namedChild<NewFolderDialog>(right, "newFolderDialog")->nameField(),
             QString::fromStdString(folderName));
    QTest::mouseClick(
        test::namedChild<QPushButton>(*test::namedChild<NewFolderDialog>(right, "newFolderDialog"), "createButton"),
        Qt::LeftButton);
    // The row's appearance shows that the server has answered and the pane has listed again; only
    // then is the disk looked at.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf(PaneSide::right, folderName) >= 0; }, 10000));
    const auto serverFolder = serverRoot / folderName;
    EXPECT_TRUE(std::filesystem::is_directory(serverFolder));

    ASSERT_NO_FATAL_FAILURE(doubleClickName(folderName));
    // The pane writes folder paths with a slash at both ends, and waitForRightPane compares the
    // text exactly.
    const auto folderPath = "/" + folderName + "/";
    ASSERT_TRUE(waitForRightPane(folderPath));

    // Two files by the upload panel.
    const std::string keptContent = "kept: \xc3\xa4\xc3\xb6\xc3\xbc\n" + std::string(40000, 'k');
    // 13 bytes of text with three two-byte letters, then 40000 more, make 40013. A size counted in
    // characters would come to 40010 and fail the later comparison.
    const auto kept = local.write("kept n\xc3\xb6tes.txt", keptContent);
    const auto dropped = local.write("draft.bin", std::string(1234, '\x01'));
    // The answer is set before the click, because the click is what asks for the panel.
    dialogs.answerOpen({kept, dropped});
    QTest::mouseClick(test::namedChild<QToolButton>(right, "uploadButton"), Qt::LeftButton);
    ASSERT_EQ(dialogs.openRequests().size(), 1u);
    ASSERT_TRUE(allTransfersEnded(2));
    // allTransfersEnded also accepts failures, so each row's success is checked here, with the
    // file named.
    for (const auto& row : appState().transfers()) {
        EXPECT_EQ(row.status, TransferStatus::completed) << row.fileName;
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return rowOf(PaneSide::right, "kept n\xc3\xb6tes.txt") >= 0 && rowOf(PaneSide::right, "draft.bin") >= 0;
        },
        10000));
    EXPECT_EQ(contentOf(serverFolder / "kept n\xc3\xb6tes.txt"), keptContent);
    EXPECT_EQ(std::filesystem::file_size(serverFolder / "draft.bin"), 1234u);

    // One back by its row button, to where the save panel says.
    const auto target = local.path() / "downloaded" / "copy of notes.txt";
    std::filesystem::create_directories(target.parent_path());
    dialogs.answerSave(target);
    ASSERT_NO_FATAL_FAILURE(clickRowButton(PaneSide::right, "kept n\xc3\xb6tes.txt", Action::download));
    ASSERT_EQ(dialogs.saveRequests().size(), 1u);
    EXPECT_EQ(dialogs.saveRequests()[0].proposedName, "kept n\xc3\xb6tes.txt");
    // The two uploads are still listed, so the download makes three.
    ASSERT_TRUE(allTransfersEnded(3));
    EXPECT_EQ(appState().transfers().front().status, TransferStatus::completed);
    EXPECT_EQ(contentOf(target), keptContent);

    // The other by its trash button.
    ASSERT_NO_FATAL_FAILURE(clickRowButton(PaneSide::right, "draft.bin", Action::trash));
    // rowOf gives -1 for a pane that lists nothing as well, so the loading must be over before the
    // missing row counts as a deletion.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return rowOf(PaneSide::right, "draft.bin") < 0 && !appState().rightPane().isLoading(); }, 10000));
    EXPECT_FALSE(std::filesystem::exists(serverFolder / "draft.bin"));

    // The server's folder holds exactly what the pane lists.
    const std::map<std::string, std::int64_t> expected{
        {"kept n\xc3\xb6tes.txt", static_cast<std::int64_t>(keptContent.size())}};
    // One entry, the kept file with 40013 bytes; the pane and the disk are each compared with it,
    // so they also agree with each other.
    EXPECT_EQ(shownInRightPane(), expected);
    EXPECT_EQ(onDisk(serverFolder), expected);
    test::grabInBothPalettes(&window(), "journey-webdav-end");

    // Up by the ".." row, and the folder with what is left in it goes by its trash button.
    ASSERT_NO_FATAL_FAILURE(doubleClickName(".."));
    ASSERT_TRUE(waitForRightPane("/"));
    // The folder still holds the kept file, so this asks for the deletion of a folder that is not
    // empty.
    ASSERT_NO_FATAL_FAILURE(clickRowButton(PaneSide::right, folderName, Action::trash));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return rowOf(PaneSide::right, folderName) < 0 && !appState().rightPane().isLoading(); }, 10000));
    EXPECT_FALSE(appState().rightPane().errorMessage()) << *appState().rightPane().errorMessage();
    // Also the clean-up: the server's root is left without this run's folder.
    EXPECT_FALSE(std::filesystem::exists(serverFolder));
}

} // namespace
} // namespace quillmark
