/*
 * Drives the loading of pane listings with scripted clients and checks which result ends up on
 * screen. AppState gets its clients from a factory that counts its calls, so clientsMade tells
 * whether a listing used the cached client or a new one. Tests of overlapping loads hold the
 * listings, start a task without waiting for it, use waitForListingsStarted to be sure it is in
 * flight, act, release the client and only then wait for the tasks. Waiting before the release
 * would block on a listing that cannot finish.
 */
#include "workspace/app_state.hpp"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

#include "support/bookmark_builder.hpp"
#include "support/qt/temporary_settings.hpp"
#include "support/scripted_client.hpp"

namespace quillmark {
namespace {

using test::ScriptedClient;

// The folder must end in a slash, since the path is plain concatenation: "/one/" and "1.txt" give
// "/one/1.txt".
StorageItem file(const std::string& folder, const std::string& name)
{
    return StorageItem(std::nullopt, name, folder + name, false, false, 1, std::nullopt, std::nullopt, std::nullopt);
}

// The fixed date gives ACachedClientServesOnlyAnEqualBookmark a known value to change.
ConnectionBookmark localBookmark(const std::string& name, const std::string& initialPath = "/")
{
    return test::BookmarkBuilder(StorageProtocol::local)
        .name(name)
        .endpoint("/tmp")
        .initialPath(initialPath)
        .createdAt(1000);
}

std::vector<std::string> itemNames(const PaneState& pane)
{
    std::vector<std::string> names;
    for (const auto& item : pane.items()) {
        names.push_back(item.name());
    }
    return names;
}

// A workspace over two stored bookmarks whose clients the test scripts.
class AppStateLoading : public ::testing::Test {
protected:
    // The order matters: AppState reads its stored list while it is constructed, so the settings
    // are filled first, and the factory looks clients up by bookmark id, so the map is filled as
    // well. The left pane starts on the first stored bookmark and the right pane on the second,
    // which the tests rely on.
    AppStateLoading()
    {
        first = localBookmark("First", "/start/");
        second = localBookmark("Second");
        // The form AppState itself stores: one JSON array with dates as seconds since the
        // reference date, kept as a byte array.
        Json array = Json::array({first.toJson(JsonDateEncoding::secondsSinceReferenceDate),
                                  second.toJson(JsonDateEncoding::secondsSinceReferenceDate)});
        defaults.settings().setValue(AppState::bookmarksKey, QByteArray::fromStdString(array.dump()));
        clients[first.id] = std::make_shared<ScriptedClient>();
        clients[second.id] = std::make_shared<ScriptedClient>();
        state = std::make_unique<AppState>(keychain, defaults.settings(),
                                           [this](const ConnectionBookmark& bookmark, const KeychainService&) {
                                               ++clientsMade;
                                               // Hands out the same object for a bookmark each
                                               // time, so its script and counters survive when
                                               // AppState asks for a new client. Only clientsMade
                                               // shows that it asked.
                                               return clients.at(bookmark.id);
                                           });
    }

    ScriptedClient& clientOf(const ConnectionBookmark& bookmark) { return *clients.at(bookmark.id); }

    const KeychainService keychain{"com.quillmark.tests.unused"};
    test::TemporarySettings defaults;
    ConnectionBookmark first;
    ConnectionBookmark second;
    std::map<Uuid, std::shared_ptr<ScriptedClient>> clients;
    // Atomic, so the factory may count on another thread while the test reads.
    std::atomic<int> clientsMade{0};
    // Declared last and so destroyed first, while the keychain, settings and clients it was built
    // over still exist.
    std::unique_ptr<AppState> state;
};

TEST_F(AppStateLoading, RefreshListsThePaneAndCachesItsClient)
{
    // Scripted for "/" although this bookmark's initial path is "/start/": start-up opens the
    // root, and the initial path counts only when a bookmark is selected.
    clientOf(first).setListing("/", {file("/", "a.txt")});
    QSignalSpy loading(&state->leftPane(), &PaneState::isLoadingChanged);
    QCoro::waitFor(state->refreshPane(PaneSide::left));
    EXPECT_EQ(itemNames(state->leftPane()), std::vector<std::string>{"a.txt"});
    EXPECT_FALSE(state->leftPane().isLoading());
    EXPECT_TRUE(state->leftPane().hasLoadedOnce());
    EXPECT_EQ(loading.count(), 2); // true, then false

    QCoro::waitFor(state->refreshPane(PaneSide::left));
    EXPECT_EQ(clientsMade.load(), 1); // the cached client served the second listing
    EXPECT_EQ(clientOf(first).listCalls.load(), 2);
}

TEST_F(AppStateLoading, ANewerRefreshCancelsTheOlderAndOnlyItsResultIsShown)
{
    clientOf(first).setListing("/", {file("/", "old.txt")});
    clientOf(first).holdListings();
    auto older = state->refreshPane(PaneSide::left);
    // Makes sure the older listing is running before the script changes, so that there is
    // something to cancel.
    ASSERT_TRUE(clientOf(first).waitForListingsStarted(1));
    clientOf(first).setListing("/", {file("/", "new.txt")});
    auto newer = state->refreshPane(PaneSide::left);
    ASSERT_TRUE(clientOf(first).waitForListingsStarted(2));
    clientOf(first).release();
    QCoro::waitFor(older);
    QCoro::waitFor(newer);
    // Exactly one: the older listing is told to stop and the newer one is not.
    EXPECT_EQ(clientOf(first).cancelledListings.load(), 1);
    EXPECT_EQ(itemNames(state->leftPane()), std::vector<std::string>{"new.txt"});
    EXPECT_FALSE(state->leftPane().isLoading());
}

TEST_F(AppStateLoading, OnlyTheLastNavigationIsShown)
{
    clientOf(first).setListing("/one/", {file("/one/", "1.txt")});
    clientOf(first).setListing("/two/", {file("/two/", "2.txt")});
    clientOf(first).holdListings();
    auto toOne = state->navigate(PaneSide::left, "/one/");
    ASSERT_TRUE(clientOf(first).waitForListingsStarted(1));
    auto toTwo = state->navigate(PaneSide::left, "/two/");
    // Released without waiting for the second listing to start, so the outcome must not depend on
    // when it does.
    clientOf(first).release();
    QCoro::waitFor(toOne);
    QCoro::waitFor(toTwo);
    EXPECT_EQ(itemNames(state->leftPane()), std::vector<std::string>{"2.txt"});
    EXPECT_EQ(state->leftPane().pathComponents().back().fullPath, "/two/");
}

TEST_F(AppStateLoading, AFailedListingKeepsTheOldRowsAndTheNextGoodOneClearsTheError)
{
    clientOf(first).setListing("/", {file("/", "a.txt")});
    QCoro::waitFor(state->refreshPane(PaneSide::left));
    // Replaces the scripted rows for this path, so the next refresh fails at the client.
    clientOf(first).setListingError("/", StorageClientError::httpError(503, "Slow down"));
    // Returns normally: a failed listing is reported through the pane's error text and not thrown
    // to the caller.
    QCoro::waitFor(state->refreshPane(PaneSide::left));
    EXPECT_EQ(state->leftPane().errorMessage(), "HTTP 503: Slow down");
    EXPECT_EQ(itemNames(state->leftPane()), std::vector<std::string>{"a.txt"});
    EXPECT_FALSE(state->leftPane().isLoading());
    EXPECT_TRUE(state->leftPane().hasLoadedOnce());

    clientOf(first).setListing("/", {file("/", "b.txt")});
    QCoro::waitFor(state->refreshPane(PaneSide::left));
    EXPECT_EQ(state->leftPane().errorMessage(), std::nullopt);
    EXPECT_EQ(itemNames(state->leftPane()), std::vector<std::string>{"b.txt"});
}

TEST_F(AppStateLoading, APaneWithoutABookmarkShowsNothingAndKeepsItsError)
{
    // Text and rows are set by hand so the test can tell them apart: the refresh must drop the
    // rows and leave the text.
    state->leftPane().setErrorMessage("earlier failure");
    state->leftPane().setItems({file("/", "stale.txt")});
    // Removes the bookmark the left pane was showing, so the refresh has nothing to connect to and
    // makes no client.
    state->deleteBookmark(first);
    QCoro::waitFor(state->refreshPane(PaneSide::left));
    EXPECT_TRUE(state->leftPane().items().empty());
    EXPECT_FALSE(state->leftPane().isLoading());
    EXPECT_TRUE(state->leftPane().hasLoadedOnce());
    EXPECT_EQ(state->leftPane().errorMessage(), "earlier failure");
    EXPECT_EQ(clientsMade.load(), 0);
}

TEST_F(AppStateLoading, SelectingABookmarkOpensItsInitialPathAndDropsTheOldRows)
{
    clientOf(second).setListing("/", {file("/", "right.txt")});
    clientOf(first).setListing("/start/", {file("/start/", "left.txt")});
    QCoro::waitFor(state->refreshPane(PaneSide::right));
    // A selection left over from the old connection, there to prove that switching clears it.
    state->rightPane().setSelectedItemID("/right.txt");

    // Holding the listing keeps the pane in the state between the switch and the arrival of the
    // new rows, which the next checks look at.
    clientOf(first).holdListings();
    // A QCoro task runs at once up to its first real wait, so the pane has already been switched
    // when this call returns.
    auto selecting = state->selectBookmark(first.id, PaneSide::right);
    EXPECT_EQ(state->rightPane().selectedBookmarkID(), first.id);
    EXPECT_EQ(state->rightPane().currentPath(), "/start/");
    EXPECT_EQ(state->rightPane().selectedItemID(), std::nullopt);
    EXPECT_FALSE(state->rightPane().hasLoadedOnce());
    EXPECT_TRUE(state->rightPane().items().empty()); // never the other connection's rows
    clientOf(first).release();
    QCoro::waitFor(selecting);
    EXPECT_EQ(itemNames(state->rightPane()), std::vector<std::string>{"left.txt"});
}

TEST_F(AppStateLoading, NavigationPathRules)
{
    // An empty path means the root.
    QCoro::waitFor(state->navigate(PaneSide::left, ""));
    EXPECT_EQ(state->leftPane().currentPath(), "/");
    QCoro::waitFor(state->navigate(PaneSide::left, "/a/b"));
    EXPECT_EQ(state->leftPane().currentPath(), "/a/b");
    // The current path stays as given, without a final slash, while the path components, like the
    // result of going up, end in one.
    EXPECT_EQ(state->leftPane().pathComponents().back().fullPath, "/a/b/");
    QCoro::waitFor(state->navigateUp(PaneSide::left));
    EXPECT_EQ(state->leftPane().currentPath(), "/a/");
    QCoro::waitFor(state->navigateUp(PaneSide::left));
    // The pane is already at "/" after the previous step, so this one checks that going up from
    // the root stays there.
    QCoro::waitFor(state->navigateUp(PaneSide::left));
    EXPECT_EQ(state->leftPane().currentPath(), "/");
}

TEST_F(AppStateLoading, BootstrapLoadsBothPanesAtTheSameTime)
{
    // With both clients held, a start-up that loaded one pane after the other would not reach the
    // second listing, and one of the two waits below would fail.
    clientOf(first).holdListings();
    clientOf(second).holdListings();
    clientOf(first).setListing("/", {file("/", "l.txt")});
    clientOf(second).setListing("/", {file("/", "r.txt")});
    auto bootstrap = state->bootstrapInitialLoad();
    // Both listings are in flight before either is released.
    ASSERT_TRUE(clientOf(first).waitForListingsStarted(1));
    ASSERT_TRUE(clientOf(second).waitForListingsStarted(1));
    clientOf(first).release();
    clientOf(second).release();
    QCoro::waitFor(bootstrap);
    EXPECT_EQ(itemNames(state->leftPane()), std::vector<std::string>{"l.txt"});
    EXPECT_EQ(itemNames(state->rightPane()), std::vector<std::string>{"r.txt"});
}

TEST_F(AppStateLoading, ACachedClientServesOnlyAnEqualBookmark)
{
    QCoro::waitFor(state->refreshPane(PaneSide::left));
    ASSERT_EQ(clientsMade.load(), 1);
    auto changed = first;
    // The identifier stays the same and only the date moves, so a cache that compared identifiers
    // alone would go on using the old client.
    changed.createdAt = Date::fromTimeIntervalSinceReferenceDate(2000);
    state->saveBookmark(changed, std::nullopt);
    QCoro::waitFor(state->refreshPane(PaneSide::left));
    EXPECT_EQ(clientsMade.load(), 2);
    QCoro::waitFor(state->refreshPane(PaneSide::left));
    // The new client was cached in its turn, so this refresh makes no third one.
    EXPECT_EQ(clientsMade.load(), 2);
}

TEST_F(AppStateLoading, AListingStartedBeforeASaveDoesNotCacheItsClient)
{
    clientOf(first).holdListings();
    auto refresh = state->refreshPane(PaneSide::left);
    ASSERT_TRUE(clientOf(first).waitForListingsStarted(1));
    // The bookmark is unchanged, so comparing bookmarks cannot show that anything happened. The
    // save itself must keep the running listing from caching its client, or later listings would
    // go on with the old secret.
    state->saveBookmark(first, std::nullopt); // say, with a new secret
    clientOf(first).release();
    QCoro::waitFor(refresh);
    QCoro::waitFor(state->refreshPane(PaneSide::left));
    EXPECT_EQ(clientsMade.load(), 2); // the second listing built a fresh client
}

} // namespace
} // namespace quillmark
