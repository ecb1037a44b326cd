// From exec to rows on screen for a local folder of 100,000 entries: the
// real window (started as the quillmark program starts it, with the folder
// saved as the left pane's connection) against a plain QTableView program
// that reads the same folder with readdir and fstatat, both started afresh
// in turns on the same display. A child ends the moment its table has
// painted the folder's rows; the time is from the spawn to its end, the best
// of several rounds each. Run by exec_to_rows.sh under Xvfb.
//
//   exec_to_rows_driver                  measure; prints the figures
//   exec_to_rows_driver --app SETTINGS   the window over that settings file
//   exec_to_rows_driver --plain FOLDER   the plain table over that folder

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench_listing.hpp"
#include "storage/connection_bookmark.hpp"
#include "storage/keychain_service.hpp"
#include "window/dual_pane_workspace_view.hpp"
#include "window/quillmark_app.hpp"
#include "workspace/app_state.hpp"

extern char** environ;

namespace {

using quillmark::bench::itemCount;

constexpr int rounds = 5;
constexpr int childGaveUp = 3;

// Ends the process once a watched view has painted at least minimumRows rows.
class RowsPaintedExit : public QObject {
public:
    explicit RowsPaintedExit(std::size_t minimumRows) : m_minimumRows(minimumRows)
    {
        // A child that never shows its rows must not hang the measurement.
        QTimer::singleShot(120'000, [] { std::_Exit(childGaveUp); });
    }

    // Every view of the program, also those made after the start.
    void watchAllViews() { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            const auto* view = qobject_cast<const QAbstractItemView*>(watched->parent());
            if (view != nullptr && view->model() != nullptr &&
                static_cast<std::size_t>(view->model()->rowCount()) >= m_minimumRows) {
                // Queued, so that this paint is finished and flushed first.
                QMetaObject::invokeMethod(
                    this, [] { std::_Exit(0); }, Qt::QueuedConnection);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::size_t m_minimumRows;
};

int runApp(const char* settingsFile, int argc, char** argv)
{
    // As main() of the quillmark program starts it.
    QApplication application(argc, argv);
    quillmark::QuillmarkApp::setUpApplication();
    QSettings settings(QString::fromUtf8(settingsFile), QSettings::IniFormat);
    quillmark::QuillmarkApp app(settings, quillmark::KeychainService::shared());
    RowsPaintedExit exit(itemCount);
    exit.watchAllViews();
    app.window().show();
    return application.exec();
}

// The least a program showing the folder does: read it, keep each entry's
// name, size and date, and let the view ask for the texts of the rows it draws.
class PlainFolderModel : public QAbstractTableModel {
public:
    struct Entry {
        QString name;
        qint64 size;
        qint64 modified;
    };

    explicit PlainFolderModel(const char* folder)
    {
        const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* directory = ::fdopendir(fd);
        while (const dirent* entry = ::readdir(directory)) {
            struct stat status {};
            if (entry->d_name[0] == '.' || ::fstatat(fd, entry->d_name, &status, 0) != 0) {
                continue;
            }
            m_entries.push_back({QString::fromUtf8(entry->d_name), status.st_size, status.st_mtim.tv_sec});
        }
        ::closedir(directory);
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole) {
            return {};
        }
        const auto& entry = m_entries[static_cast<std::size_t>(index.row())];
        switch (index.column()) {
        case 0:
            return entry.name;
        case 1:
            return QLocale().formattedDataSize(entry.size);
        default:
            return QLocale().toString(QDateTime::fromSecsSinceEpoch(entry.modified), QLocale::ShortFormat);
        }
    }

private:
    std::vector<Entry> m_entries;
};

int runPlain(const char* folder, int argc, char** argv)
{
    QApplication application(argc, argv);
    PlainFolderModel model(folder);
    QTableView view;
    view.setModel(&model);
    RowsPaintedExit exit(itemCount);
    exit.watchAllViews();
    view.resize(1100, 700);
    view.show();
    return application.exec();
}

// Seconds from spawning the child to its end; negative when it failed.
double secondsToRows(const char* self, const char* mode, const std::string& argument)
{
    const char* arguments[] = {self, mode, argument.c_str(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (::posix_spawn(&child, self, nullptr, nullptr, const_cast<char**>(arguments), environ) != 0) {
        return -1;
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// Saved connections for the window: the large folder on the left, an empty
// one on the right.
void writeSettings(const QString& file, const std::string& folder, const std::string& emptyFolder)
{
    auto array = quillmark::Json::array();
    int index = 0;
    for (const auto& [name, endpoint] : {std::pair{"Large folder", folder}, std::pair{"Empty folder", emptyFolder}}) {
        quillmark::ConnectionBookmark bookmark;
        bookmark.id = quillmark::Uuid::generate();
        bookmark.name = name;
        bookmark.storageProtocol = quillmark::StorageProtocol::local;
        bookmark.endpoint = endpoint;
        bookmark.initialPath = "/";
        bookmark.createdAt = quillmark::Date::fromTimeIntervalSince1970(1.7e9 + index++);
        array.push_back(bookmark.toJson(quillmark::JsonDateEncoding::secondsSinceReferenceDate));
    }
    QSettings settings(file, QSettings::IniFormat);
    const auto text = array.dump();
    settings.setValue(quillmark::AppState::bookmarksKey, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    settings.sync();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--app") == 0) {
        return runApp(argv[2], argc, argv);
    }
    if (argc == 3 && std::strcmp(argv[1], "--plain") == 0) {
        return runPlain(argv[2], argc, argv);
    }
    const auto folder = quillmark::bench::largeLocalFolder();
    const QTemporaryDir work;
    const auto emptyFolder = work.filePath(QStringLiteral("empty")).toStdString();
    std::filesystem::create_directories(emptyFolder);
    const auto settingsFile = work.filePath(QStringLiteral("defaults.ini"));
    writeSettings(settingsFile, folder.string(), emptyFolder);

    const auto self = std::filesystem::read_symlink("/proc/self/exe").string();
    // One of each first, so that the files and libraries are in the page cache.
    secondsToRows(self.c_str(), "--plain", folder.string());
    secondsToRows(self.c_str(), "--app", settingsFile.toStdString());
    double plain = 1e9;
    double window = 1e9;
    for (int round = 0; round < rounds; ++round) {
        const double plainRound = secondsToRows(self.c_str(), "--plain", folder.string());
        const double windowRound = secondsToRows(self.c_str(), "--app", settingsFile.toStdString());
        if (plainRound < 0 || windowRound < 0) {
            std::fprintf(stderr, "a child did not show the folder's rows\n");
            return 1;
        }
        plain = std::min(plain, plainRound);
        window = std::min(window, windowRound);
    }
    std::printf("exec to rows, %zu entries: plain QTableView %.0f ms, quillmark window %.0f ms\n", itemCount,
                plain * 1e3, window * 1e3);
    std::printf("ratio_to_plain_table=%.2f (target <= 2)\n", window / plain);
    return 0;
}
