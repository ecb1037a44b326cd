/*
 * Gives tests an AppState whose storage clients they can hold, and waits that follow its
 * transfers. The fixture writes its bookmarks into temporary settings, wraps one client for each
 * in a gate, and hands the AppState a factory that looks the gate up by bookmark id, so the state
 * and the test share the same gate objects. Files put straight into the store or a folder go round
 * the gates. The waits run Qt's event loop between checks, so coroutines that resume there can
 * move on.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QTest>

#include <QCoroTask>

#include "storage/demo_sandbox_client.hpp"
#include "storage/demo_sandbox_store.hpp"
#include "storage/local_file_provider.hpp"
#include "support/bookmark_builder.hpp"
#include "support/gated_client.hpp"
#include "support/listing_helpers.hpp"
#include "support/qt/temporary_settings.hpp"
#include "support/temporary_folder.hpp"
#include "workspace/app_state.hpp"

namespace quillmark::test {

inline constexpr const char* demoProfile = "workspace-tests";

inline std::string textOf(const ByteBuffer& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

inline bool lists(const PaneState& pane, const std::string& name)
{
    return std::any_of(pane.items().begin(), pane.items().end(),
                       [&](const StorageItem& item) { return item.name() == name; });
}

// A named bookmark made at a fixed date, for the caller to fill in further.
inline BookmarkBuilder bookmarkOf(const std::string& name, StorageProtocol kind)
{
    return BookmarkBuilder(kind).name(name).createdAt(1000);
}

// The task's value and the description of what it threw ("" when nothing).
// QCoro::waitFor alone never returns from a task that throws.
template <typename T> QCoro::Task<std::pair<T, std::string>> settled(QCoro::Task<T> task)
{
    // T must be default-constructible: when the task throws, first keeps this default value and
    // only second tells of the failure. Exceptions not derived from std::exception still leave
    // through the returned task.
    std::pair<T, std::string> outcome;
    try {
        outcome.first = co_await std::move(task);
    } catch (const std::exception& error) {
        outcome.second = error.what();
    }
    co_return outcome;
}

inline std::optional<TransferItem> rowOf(const AppState& state, const Uuid& id)
{
    // The row is returned as a copy, a snapshot that later progress does not change; call again to
    // see a new status.
    for (const auto& row : state.transfers()) {
        if (row.id == id) {
            return row;
        }
    }
    return std::nullopt;
}

inline bool waitForStatus(const AppState& state, const Uuid& id, TransferStatus status)
{
    // A transfer that has no row yet counts as not there yet, so the wait may begin before the row
    // appears. It gives up after ten seconds.
    return QTest::qWaitFor([&] { return rowOf(state, id) && rowOf(state, id)->status == status; }, 10000);
}

// The copy has completed and the target pane shows its reloaded listing.
inline bool waitForCopyShown(const AppState& state, const Uuid& id, PaneSide side, const std::string& name)
{
    // The two waits run one after the other with ten seconds each, so a failure can take up to
    // twenty. The isLoading check matters when the name was in the pane before the copy: the old
    // listing would otherwise satisfy the wait while the reload is still running.
    return waitForStatus(state, id, TransferStatus::completed) &&
           QTest::qWaitFor([&] { return lists(state.pane(side), name) && !state.pane(side).isLoading(); }, 10000);
}

// A workspace over a demo bucket (left pane), a local folder (right pane) and
// a second local folder, each behind a gate the test can hold.
class GatedWorkspace : public ::testing::Test {
protected:
    using Operation = GatedClient::Operation;

    GatedWorkspace()
    {
        demo = bookmarkOf("Demo", StorageProtocol::demoSandbox)
                   .sandboxProfileKey(demoProfile)
                   .endpoint("https://demo.quillmark.invalid");
        disk = bookmarkOf("Disk", StorageProtocol::local).endpoint(diskRoot.path().string());
        other = bookmarkOf("Other", StorageProtocol::local).endpoint(otherRoot.path().string());
        // The bookmarks are stored before the AppState is made over the same settings, so they are
        // already there from its first read.
        Json array = Json::array();
        for (const auto* bookmark : {&demo, &disk, &other}) {
            array.push_back(bookmark->toJson(JsonDateEncoding::secondsSinceReferenceDate));
        }
        defaults.settings().setValue(AppState::bookmarksKey, QByteArray::fromStdString(array.dump()));

        clients[demo.id] = std::make_shared<GatedClient>(std::make_shared<DemoSandboxClient>(demo, store));
        clients[disk.id] = std::make_shared<GatedClient>(std::make_shared<LocalFileProvider>(diskRoot.path()));
        clients[other.id] = std::make_shared<GatedClient>(std::make_shared<LocalFileProvider>(otherRoot.path()));
        // The factory returns the same gate each time a bookmark is asked for, so a hold set by
        // the test also applies to clients requested later. A bookmark with an id outside the map
        // makes at() throw std::out_of_range.
        state = std::make_unique<AppState>(keychain, defaults.settings(),
                                           [this](const ConnectionBookmark& bookmark, const KeychainService&) {
                                               ++clientsMade;
                                               return clients.at(bookmark.id);
                                           });
    }

    GatedClient& gateOf(const ConnectionBookmark& bookmark) { return *clients.at(bookmark.id); }

    StorageItem putDemo(const std::string& path, const std::string& content,
                        std::optional<std::string> contentType = std::nullopt)
    {
        // The upload goes directly to the store, so it neither waits at the demo gate nor shows up
        // in its counts.
        store.upload(demoProfile, path, bytesOf(content));
        // For "docs/a.txt" the last slash is at 4 and the name starts at 5, "a.txt". Without a
        // slash, npos + 1 wraps to 0 and the whole path is the name.
        const auto name = path.substr(path.rfind('/') + 1);
        return StorageItem(std::nullopt, name, path, false, false, static_cast<std::int64_t>(content.size()),
                           std::nullopt, std::nullopt, std::move(contentType));
    }
    std::string demoContent(const std::string& path) const { return textOf(store.download(demoProfile, path)); }

    // Give relativePath without a leading slash: the file is written below root, while the
    // returned item carries the path with the slash added, so "docs/a.txt" becomes "/docs/a.txt".
    StorageItem putLocal(const test::TemporaryFolder& root, const std::string& relativePath, const std::string& content)
    {
        root.write(relativePath, content);
        const auto name = relativePath.substr(relativePath.rfind('/') + 1);
        return StorageItem(std::nullopt, name, "/" + relativePath, false, false,
                           static_cast<std::int64_t>(content.size()), std::nullopt, std::nullopt, std::nullopt);
    }

    static bool waitForCalls(const GatedClient& gate, Operation operation, int count)
    {
        // The test is "at least count", so a call that slips in between two checks does not make
        // the wait miss its moment.
        return QTest::qWaitFor([&] { return gate.started(operation) >= count; }, 10000);
    }
    static bool waitForStops(const GatedClient& gate, Operation operation, int count)
    {
        return QTest::qWaitFor([&] { return gate.stopped(operation) >= count; }, 10000);
    }

    // Needs at least one transfer, as front() on an empty list is undefined. Copy the item if it
    // must outlast a change to the list.
    const TransferItem& newest() const { return state->transfers().front(); }
    // This member and the two below hide the free functions of the same names, so the test::
    // prefix is needed to reach those.
    std::optional<TransferItem> rowOf(const Uuid& id) const { return test::rowOf(*state, id); }
    bool waitForStatus(const Uuid& id, TransferStatus status) { return test::waitForStatus(*state, id, status); }
    bool waitForCopyShown(const Uuid& id, PaneSide side, const std::string& name)
    {
        return test::waitForCopyShown(*state, id, side, name);
    }

    const KeychainService keychain{"com.quillmark.tests.unused"};
    test::TemporarySettings defaults;
    test::TemporaryFolder diskRoot;
    test::TemporaryFolder otherRoot;
    test::TemporaryFolder saveFolder;
    DemoSandboxStore store{{}};
    ConnectionBookmark demo;
    ConnectionBookmark disk;
    ConnectionBookmark other;
    std::map<Uuid, std::shared_ptr<GatedClient>> clients;
    // Counts factory calls, not distinct clients: two requests for one bookmark add two, though
    // both get the same gate.
    std::atomic<int> clientsMade{0};
    // Declared last so that it is destroyed first, while the keychain, settings, folders, store
    // and clients it was built on still exist. The factory also captures this fixture.
    std::unique_ptr<AppState> state;
};

} // namespace quillmark::test
