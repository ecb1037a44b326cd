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
#include "support/ui/screenshots.hpp"
#include "window/file_table_model.hpp"
#include "window/file_table_view.hpp"
#include "window/new_folder_dialog.hpp"
#include "window/sidebar_view.hpp"
#include "storage/transfer_status.hpp"

namespace quillmark {
namespace {

using Action = RowActionsDelegate::Action;

std::string contentOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Types text key by key; a letter beyond ASCII comes as a key event carrying
// only its text, as an input method sends it.
void typeInto(QWidget* widget, const QString& text)
{
    for (const QChar character : text) {
        if (character.unicode() < 0x80) {
            QTest::keyClick(widget, character.toLatin1());
        } else {
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(character), Qt::NoModifier);
        }
    }
}

class WebDAVJourneyTest : public test::JourneyTest {
protected:
    void clickToolbarButton(int index)
    {
        auto* toolbar = window().findChild<QToolBar*>(QStringLiteral("workspaceToolbar"));
        ASSERT_NE(toolbar, nullptr);
        auto* button = toolbar->widgetForAction(window().toolbarAction(index));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    static void type(QWidget& sheet, const char* field, const QString& text)
    {
        auto* edit = sheet.findChild<QLineEdit*>(QString::fromLatin1(field));
        ASSERT_NE(edit, nullptr) << field;
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
    }

    // Picks a kind from the picker's list, as a user does: a click opens it, a click on the row chooses.
    static void pickKind(QWidget& sheet, StorageProtocol kind)
    {
        auto* picker = sheet.findChild<QComboBox*>(QStringLiteral("protocolPicker"));
        ASSERT_NE(picker, nullptr);
        const auto wanted = QString::fromUtf8(kind.rawValue().data(), static_cast<qsizetype>(kind.rawValue().size()));
        QTest::mouseClick(picker, Qt::LeftButton);
        auto* list = picker->view();
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 2000));
        const auto row = list->model()->index(picker->findText(wanted), 0);
        ASSERT_TRUE(row.isValid()) << wanted.toStdString();
        // The list ignores a release that comes too soon after it opened.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mouseMove(list->viewport(), list->visualRect(row).center());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isVisible(); }, 2000));
        ASSERT_EQ(picker->currentText(), wanted);
    }

    void openInRightPane(const std::string& name)
    {
        auto& sidebar = *window().sidebar();
        QTest::mouseClick(sidebar.openInButton(PaneSide::right), Qt::LeftButton);
        auto* list = sidebar.bookmarkList();
        int row = 0;
        while (row < list->model()->rowCount() &&
               list->model()->index(row, 0).data().toString().toStdString() != name) {
            ++row;
        }
        ASSERT_LT(row, list->model()->rowCount()) << name << " is not in the sidebar";
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(row, 0)).center());
    }

    int rowOf(const std::string& name)
    {
        const auto& state = appState().rightPane();
        for (std::size_t row = 0; row < state.displayItemCount(); ++row) {
            if (state.displayItemAt(row).name() == name) {
                return static_cast<int>(row);
            }
        }
        return -1;
    }

    FileTableView& table() { return *pane(PaneSide::right).fileTable(); }

    void doubleClickName(const std::string& name)
    {
        const int row = rowOf(name);
        ASSERT_GE(row, 0) << name;
        const auto point = table().visualRect(table().model()->index(row, FileTableModel::nameColumn)).center();
        QTest::mouseClick(table().viewport(), Qt::LeftButton, {}, point);
        QTest::mouseDClick(table().viewport(), Qt::LeftButton, {}, point);
    }

    void clickRowButton(const std::string& name, Action action)
    {
        const int row = rowOf(name);
        ASSERT_GE(row, 0) << name;
        const auto actions =
            table().rowActions()->actionsAt(table().model()->index(row, FileTableModel::actionsColumn));
        const auto found = std::find(actions.begin(), actions.end(), action);
        ASSERT_NE(found, actions.end()) << name << " has no such button";
        const auto position = static_cast<std::size_t>(found - actions.begin());
        QTest::mouseClick(table().viewport(), Qt::LeftButton, {}, table().actionButtonRect(row, position).center());
    }

    bool waitForRightPane(const std::string& path)
    {
        return QTest::qWaitFor(
            [&] {
                const auto& right = appState().rightPane();
                return right.currentPath() == path && right.hasLoadedOnce() && !right.isLoading();
            },
            10000);
    }

    bool allTransfersEnded(std::size_t count)
    {
        return QTest::qWaitFor(
            [&] {
                const auto& rows = appState().transfers();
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
                shown[item.name() + (item.isDirectory() ? "/" : "")] = item.isDirectory() ? 0 : item.size();
            }
        }
        return shown;
    }

    static std::map<std::string, std::int64_t> onDisk(const std::filesystem::path& folder)
    {
        std::map<std::string, std::int64_t> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const auto name = entry.path().filename().string();
            if (entry.is_directory()) {
                found[name + "/"] = 0;
            } else {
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
    QM_REQUIRE_SERVICE("QM_WEBDAV_ROOT");
    const std::filesystem::path serverRoot = test::environment("QM_WEBDAV_ROOT");
    startAndShow();

    ASSERT_NO_FATAL_FAILURE(clickToolbarButton(0));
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
    forgetSecretAfterwards(saved.id);
    ASSERT_EQ(saved.name, "Journey DAV");
    EXPECT_EQ(saved.storageProtocol, StorageProtocol::webDAV);

    ASSERT_NO_FATAL_FAILURE(openInRightPane(saved.name));
    ASSERT_TRUE(QTest::qWaitFor([&] { return appState().rightPane().selectedBookmarkID() == saved.id; }, 5000));
    ASSERT_TRUE(waitForRightPane("/"));
    ASSERT_FALSE(appState().rightPane().errorMessage()) << *appState().rightPane().errorMessage();

    // A folder of this run's own, by the pane's new-folder alert.
    const auto folderName = "Journey B\xc3\xbc"
                            "cher " +
                            Uuid::generate().uuidString().substr(0, 8);
    auto& right = pane(PaneSide::right);
    QTest::mouseClick(right.newFolderButton(), Qt::LeftButton);
    ASSERT_TRUE(right.showingNewFolderAlert());
    typeInto(right.newFolderDialog()->nameField(), QString::fromStdString(folderName));
    QTest::mouseClick(right.newFolderDialog()->createButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf(folderName) >= 0; }, 10000));
    const auto serverFolder = serverRoot / folderName;
    EXPECT_TRUE(std::filesystem::is_directory(serverFolder));

    ASSERT_NO_FATAL_FAILURE(doubleClickName(folderName));
    const auto folderPath = "/" + folderName + "/";
    ASSERT_TRUE(waitForRightPane(folderPath));

    // Two files by the upload panel.
    const std::string keptContent = "kept: \xc3\xa4\xc3\xb6\xc3\xbc\n" + std::string(40000, 'k');
    const auto kept = local.write("kept n\xc3\xb6tes.txt", keptContent);
    const auto dropped = local.write("draft.bin", std::string(1234, '\x01'));
    dialogs.answerOpen({kept, dropped});
    QTest::mouseClick(right.uploadButton(), Qt::LeftButton);
    ASSERT_EQ(dialogs.openRequests().size(), 1u);
    ASSERT_TRUE(allTransfersEnded(2));
    for (const auto& row : appState().transfers()) {
        EXPECT_EQ(row.status, TransferStatus::completed) << row.fileName;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf("kept n\xc3\xb6tes.txt") >= 0 && rowOf("draft.bin") >= 0; }, 10000));
    EXPECT_EQ(contentOf(serverFolder / "kept n\xc3\xb6tes.txt"), keptContent);
    EXPECT_EQ(std::filesystem::file_size(serverFolder / "draft.bin"), 1234u);

    // One back by its row button, to where the save panel says.
    const auto target = local.path() / "downloaded" / "copy of notes.txt";
    std::filesystem::create_directories(target.parent_path());
    dialogs.answerSave(target);
    ASSERT_NO_FATAL_FAILURE(clickRowButton("kept n\xc3\xb6tes.txt", Action::download));
    ASSERT_EQ(dialogs.saveRequests().size(), 1u);
    EXPECT_EQ(dialogs.saveRequests()[0].proposedName, "kept n\xc3\xb6tes.txt");
    ASSERT_TRUE(allTransfersEnded(3));
    EXPECT_EQ(appState().transfers().front().status, TransferStatus::completed);
    EXPECT_EQ(contentOf(target), keptContent);

    // The other by its trash button.
    ASSERT_NO_FATAL_FAILURE(clickRowButton("draft.bin", Action::trash));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf("draft.bin") < 0 && !appState().rightPane().isLoading(); }, 10000));
    EXPECT_FALSE(std::filesystem::exists(serverFolder / "draft.bin"));

    // The server's folder holds exactly what the pane lists.
    const std::map<std::string, std::int64_t> expected{
        {"kept n\xc3\xb6tes.txt", static_cast<std::int64_t>(keptContent.size())}};
    EXPECT_EQ(shownInRightPane(), expected);
    EXPECT_EQ(onDisk(serverFolder), expected);
    test::grabInBothPalettes(&window(), "journey-webdav-end");

    // Up by the ".." row, and the folder with what is left in it goes by its trash button.
    ASSERT_NO_FATAL_FAILURE(doubleClickName(".."));
    ASSERT_TRUE(waitForRightPane("/"));
    ASSERT_NO_FATAL_FAILURE(clickRowButton(folderName, Action::trash));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf(folderName) < 0 && !appState().rightPane().isLoading(); }, 10000));
    EXPECT_FALSE(appState().rightPane().errorMessage()) << *appState().rightPane().errorMessage();
    EXPECT_FALSE(std::filesystem::exists(serverFolder));
}

} // namespace
} // namespace quillmark
