/*
 * Drives the presigned-link sheet through real clicks and keys, first against a demo bucket in
 * memory and then against an S3 server. In the fixture, the client factory records the bookmark it
 * is called for and hands the demo bookmark one shared gate, so a test can stall a link of a given
 * lifetime, look at the sheet meanwhile, and let it go. Signing runs while the test's event loop
 * turns, so results are awaited with qWaitFor before they are read. A hold has to be in place
 * before the click or the opening that asks for that lifetime. The window test and the S3 fixture
 * check the same sheet from outside: who presents it, and whether its link really opens.
 */
#include "sheets/presigned_url_sheet.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>

#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "network/http_transport.hpp"
#include "network/s3_client.hpp"
#include "storage/demo_sandbox_client.hpp"
#include "storage/demo_sandbox_store.hpp"
#include "storage/error_description.hpp"
#include "storage/local_file_provider.hpp"
#include "support/listing_helpers.hpp"
#include "support/qt/gated_workspace.hpp"
#include "support/qt/s3_server_bookmark.hpp"
#include "support/services.hpp"
#include "support/temporary_folder.hpp"
#include "support/ui/marking_translator.hpp"
#include "support/ui/named_child.hpp"
#include "support/ui/screen_texts.hpp"
#include "support/ui/screenshots.hpp"
#include "support/ui/view_environment.hpp"
#include "support/untouchable_keychain.hpp"
#include "window/dual_pane_workspace_view.hpp"
#include "window/quillmark_app.hpp"

namespace quillmark {
namespace {

using test::bytesOf;

// A demo bucket whose links for the lifetimes a test holds wait until it
// lets them go, so that generations can be made to end in any order.
class LifetimeGate final : public StorageClient {
public:
    // Shares ownership of the wrapped client, so a worker still inside a call keeps it alive
    // together with the gate.
    explicit LifetimeGate(std::shared_ptr<const StorageClient> inner) : m_inner(std::move(inner)) {}

    // Affects calls that reach the gate from now on; one that has already passed it is not called
    // back. Holding the same lifetime twice is the same as once, since the lifetimes form a set,
    // and one release undoes it.
    void hold(std::int64_t seconds)
    {
        std::lock_guard lock(m_mutex);
        m_held.insert(seconds);
    }
    // Erasing a lifetime that is not held does nothing, which lets the fixture's destructor
    // release the four lifetimes without knowing which were held.
    void release(std::int64_t seconds)
    {
        {
            // The inner scope drops the lock before notify_all, so woken threads don't run
            // straight into a mutex that is still taken. All of them are woken because they may
            // wait for different lifetimes; each checks its own again.
            std::lock_guard lock(m_mutex);
            m_held.erase(seconds);
        }
        m_changed.notify_all();
    }
    // Counts the calls stopped at the gate. A call that isn't held raises and lowers the count
    // under one lock without sleeping, so it can't be seen here; a count of 1 or 2 therefore means
    // that many calls are really stalled.
    int waiting() const
    {
        std::lock_guard lock(m_mutex);
        return m_waiting;
    }

    // This and the next four operations pass straight through; only link generation is gated.
    std::vector<StorageItem> listDirectory(const std::string& path, std::stop_token stop) const override
    {
        return m_inner->listDirectory(path, stop);
    }
    ByteBuffer download(const std::string& path, std::stop_token stop) const override
    {
        return m_inner->download(path, stop);
    }
    void upload(const ByteBuffer& data, const std::string& path, const std::optional<std::string>& contentType,
                std::stop_token stop) const override
    {
        m_inner->upload(data, path, contentType, stop);
    }
    void createDirectory(const std::string& path, std::stop_token stop) const override
    {
        m_inner->createDirectory(path, stop);
    }
    void deletePath(const std::string& path, std::stop_token stop) const override { m_inner->deletePath(path, stop); }
    std::string generatePresignedURL(const std::string& path, std::int64_t expiresIn,
                                     std::stop_token stop) const override
    {
        {
            // The wait gives up the mutex while it sleeps, so hold, release and waiting stay
            // usable from the test's thread. With 3600 held, a call for 3600 sleeps while one for
            // 900 finds its predicate true and goes on at once. A stop request also ends the wait,
            // and the call then goes on to the inner client with the stopped token.
            std::unique_lock lock(m_mutex);
            ++m_waiting;
            m_changed.wait(lock, stop, [&] { return !m_held.contains(expiresIn); });
            --m_waiting;
        }
        // Called outside the lock, so a slow inner client can't block the test's thread in release
        // or waiting.
        return m_inner->generatePresignedURL(path, expiresIn, stop);
    }

private:
    std::shared_ptr<const StorageClient> m_inner;
    // The mutex, the condition and the count are mutable because the client's interface makes
    // generatePresignedURL const, yet it must lock and count.
    mutable std::mutex m_mutex;
    // The _any variant is needed for the wait overload that takes a stop token; plain
    // condition_variable has none.
    mutable std::condition_variable_any m_changed;
    std::set<std::int64_t> m_held;
    mutable int m_waiting = 0;
};

// The lifetime's segment, named after its number of seconds.
QPushButton* expirySegment(const PresignedURLSheet& sheet, std::int64_t seconds)
{
    // The number becomes part of the child's object name: 900 looks for "expiry900".
    return test::namedChild<QPushButton>(sheet, ("expiry" + std::to_string(seconds)).c_str());
}

// Holds the state, the view environment and at most one sheet at a time. Members are declared in
// order of dependence, so the sheet goes first on destruction, then the views, then the state, and
// the settings, store and gate that these were built from go last.
class PresignedURLSheetTest : public ::testing::Test {
protected:
    // The bookmarks are written to the settings and the gate is built before AppState, because the
    // state reads its bookmarks from there and its factory reads the gate member whenever it is
    // called.
    PresignedURLSheetTest()
    {
        demo = test::bookmarkOf("Demo", StorageProtocol::demoSandbox)
                   .sandboxProfileKey(test::demoProfile)
                   .endpoint("https://demo.quillmark.invalid");
        disk = test::bookmarkOf("Disk", StorageProtocol::local).endpoint(diskRoot.path().string());
        Json array = Json::array();
        for (const auto* bookmark : {&demo, &disk}) {
            // The array and its date encoding must match what AppState reads under this key, or
            // the tests would start without their two bookmarks.
            array.push_back(bookmark->toJson(JsonDateEncoding::secondsSinceReferenceDate));
        }
        defaults.settings().setValue(AppState::bookmarksKey, QByteArray::fromStdString(array.dump()));
        // The uploaded path is the one the report item below carries, so the demo client has an
        // object to sign a link for.
        store.upload(test::demoProfile, "/reports/q3.pdf", bytesOf("quarter"));
        gate = std::make_shared<LifetimeGate>(std::make_shared<DemoSandboxClient>(demo, store));
        state = std::make_unique<AppState>(keychain, defaults.settings(), factory());
        views = std::make_unique<test::ViewEnvironment>(*state, defaults.settings());
    }
    // Lets stalled calls through before the sheet goes: a test that failed halfway may have left a
    // lifetime held, and the wait for the sheet would then run its full ten seconds. The sheet is
    // empty in the window test, which uses the app's own sheets.
    ~PresignedURLSheetTest() override
    {
        for (const auto seconds : {900, 3600, 86400, 604800}) {
            gate->release(seconds);
        }
        if (sheet) {
            EXPECT_TRUE(QTest::qWaitFor([this] { return !sheet->isGenerating(); }, 10000));
        }
        sheet.reset();
    }

    // The returned function captures the fixture by reference through this, so it must not outlive
    // the fixture. It is given both to the fixture's AppState and to the app of the window test.
    AppState::ClientFactory factory()
    {
        return
            [this](const ConnectionBookmark& bookmark, const KeychainService&) -> std::shared_ptr<const StorageClient> {
                // One entry per client made, in order; tests read it to see how many links were
                // begun and for which bookmark.
                madeFor.push_back(bookmark.name);
                // The demo bookmark gets the same gate each time, so a hold applies whichever
                // generation asks. Any other bookmark gets a provider on the temporary folder.
                if (bookmark.id == demo.id) {
                    return gate;
                }
                return std::make_shared<LocalFileProvider>(diskRoot.path());
            };
    }

    // Replaces an earlier sheet and returns once the new one has settled, with a link or with an
    // error. A test that holds the starting lifetime can't use it, since the wait would time out.
    PresignedURLSheet& open(const StorageItem& item, PaneSide side = PaneSide::left)
    {
        sheet = std::make_unique<PresignedURLSheet>(views->environment(), item, side);
        sheet->show();
        EXPECT_TRUE(waitUntilSettled());
        return *sheet;
    }
    // Runs the event loop until the sheet reports no generation, for up to ten seconds. It says
    // nothing about success; callers check the link or the error themselves.
    bool waitUntilSettled()
    {
        return QTest::qWaitFor([this] { return !sheet->isGenerating(); }, 10000);
    }
    // Clicks the segment as a user would, and returns without waiting for the link.
    void choose(std::int64_t seconds) { QTest::mouseClick(expirySegment(*sheet, seconds), Qt::LeftButton); }
    // A missing link reads as an empty string, so the substring checks fail plainly instead of
    // dereferencing an empty optional.
    std::string link() const { return sheet->generatedURL().value_or("").toStdString(); }

    // The size of 7 matches the seven bytes of "quarter" stored at this path.
    StorageItem report = StorageItem(std::nullopt, "q3.pdf", "/reports/q3.pdf", false, false, 7, std::nullopt,
                                     std::nullopt, std::nullopt);
    test::UntouchableKeychain keychain;
    test::TemporarySettings defaults;
    test::TemporaryFolder diskRoot;
    DemoSandboxStore store{{}};
    ConnectionBookmark demo;
    ConnectionBookmark disk;
    std::shared_ptr<LifetimeGate> gate;
    // Declared before the state, so that it already exists when the state's factory first appends
    // to it.
    std::vector<std::string> madeFor;
    std::unique_ptr<AppState> state;
    std::unique_ptr<test::ViewEnvironment> views;
    std::unique_ptr<PresignedURLSheet> sheet;
};

TEST_F(PresignedURLSheetTest, TheLifetimesComeFromTheCatalogue)
{
    // Must exist before the sheet is built, so that the segments take their texts while it is
    // installed. The marked text then shows that a label went through translation and isn't a
    // literal that happens to read the same.
    const test::MarkingTranslator marking;
    open(report);
    for (const auto& option : PresignedURLSheet::expiryOptions) {
        EXPECT_EQ(expirySegment(*sheet, option.seconds)->text(), test::MarkingTranslator::marked(option.label));
    }
}

TEST_F(PresignedURLSheetTest, OpensWithAOneHourLinkInAReadOnlyBoxAndCopiesExactlyIt)
{
    // Holding the one-hour link before the sheet exists freezes it in its first state, with
    // progress shown and nothing to copy. That is why this test builds the sheet itself instead of
    // calling open.
    gate->hold(3600);
    sheet = std::make_unique<PresignedURLSheet>(views->environment(), report, PaneSide::left);
    sheet->show();
    // Waiting for the count makes sure that the request has reached the client, so the checks
    // below see a generation under way and not one about to start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, 10000));
    EXPECT_EQ(sheet->width(), PresignedURLSheet::sheetWidth);
    EXPECT_TRUE(test::namedChild<QWidget>(*sheet, "progressArea")->isVisible());
    EXPECT_FALSE(test::namedChild<QPushButton>(*sheet, "copyButton")->isEnabled());
    gate->release(3600);
    ASSERT_TRUE(waitUntilSettled());

    QStringList segments;
    for (const auto& option : PresignedURLSheet::expiryOptions) {
        segments.append(expirySegment(*sheet, option.seconds)->text());
    }
    EXPECT_EQ(segments, (QStringList{"15 Minutes", "1 Hour", "24 Hours", "7 Days"}));
    EXPECT_TRUE(expirySegment(*sheet, 3600)->isChecked());
    EXPECT_EQ(sheet->expirySeconds(), 3600);
    EXPECT_THAT(link(), ::testing::StartsWith("https://demo.quillmark.invalid/reports/q3.pdf?"));
    EXPECT_THAT(link(), ::testing::HasSubstr("X-Amz-Expires=3600"));
    EXPECT_TRUE(test::namedChild<QGroupBox>(*sheet, "linkBox")->isVisible());
    EXPECT_EQ(test::namedChild<QPlainTextEdit>(*sheet, "linkText")->toPlainText().toStdString(), link());
    EXPECT_TRUE(test::namedChild<QPlainTextEdit>(*sheet, "linkText")->isReadOnly());
    EXPECT_TRUE(test::namedChild<QPlainTextEdit>(*sheet, "linkText")->textInteractionFlags() &
                Qt::TextSelectableByMouse);
    EXPECT_FALSE(test::namedChild<QWidget>(*sheet, "progressArea")->isVisible());
    EXPECT_FALSE(test::namedChild<QLabel>(*sheet, "errorLine")->isVisible());
    EXPECT_FALSE(test::namedChild<QWidget>(*sheet, "copiedNotice")->isVisible());
    EXPECT_TRUE(test::namedChild<QPushButton>(*sheet, "copyButton")->isEnabled());
    // Scanned here with the link on screen and again after copying, since the notice brings in
    // text that was hidden before.
    EXPECT_EQ(test::untranslatedTexts(sheet.get()), QStringList());
    test::grabInBothPalettes(sheet.get(), "presign-link");

    // Puts a known other text on the clipboard, so that the comparison below can't pass on what an
    // earlier test left there.
    QGuiApplication::clipboard()->setText("something else");
    QTest::mouseClick(test::namedChild<QPushButton>(*sheet, "copyButton"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), link());
    EXPECT_TRUE(sheet->copied());
    EXPECT_TRUE(test::namedChild<QWidget>(*sheet, "copiedNotice")->isVisible());
    EXPECT_EQ(test::untranslatedTexts(sheet.get()), QStringList());
    test::grabInBothPalettes(sheet.get(), "presign-copied");

    // Another lifetime: a new link, and the notice goes at once.
    choose(604800);
    // Checked before any wait: the notice must go within the click itself, not when the new link
    // arrives.
    EXPECT_FALSE(sheet->copied());
    EXPECT_FALSE(test::namedChild<QWidget>(*sheet, "copiedNotice")->isVisible());
    ASSERT_TRUE(waitUntilSettled());
    EXPECT_THAT(link(), ::testing::HasSubstr("X-Amz-Expires=604800"));
    choose(900);
    ASSERT_TRUE(waitUntilSettled());
    EXPECT_THAT(link(), ::testing::HasSubstr("X-Amz-Expires=900"));

    // The chosen lifetime again makes no new link.
    const auto made = madeFor.size();
    choose(900);
    EXPECT_FALSE(sheet->isGenerating());
    EXPECT_EQ(madeFor.size(), made);
    // Compares with as many copies of "Demo" as there are entries. With the links for 3600, 604800
    // and 900 signed, that is three of them, so each client was made for the pane's bookmark.
    EXPECT_EQ(madeFor, std::vector<std::string>(made, "Demo")) << "one fresh client per link";
}

// Links for 7 days (asked first) and 15 minutes (asked last): the first one
// ends last and is dropped; while a newer one is signed, the older link on
// screen cannot be copied.
TEST_F(PresignedURLSheetTest, OnlyTheLinkAskedForLastIsShown)
{
    open(report);
    // Kept as a copy, to tell the one-hour link from what replaces it.
    const auto hourLink = link();
    // Both lifetimes are held before either click, so neither link can finish early and the test
    // alone decides the order in which they end.
    gate->hold(604800);
    gate->hold(900);
    choose(604800);
    choose(900);
    // A count of 2 shows that choosing 15 minutes did not wait for the 7-day link: both calls are
    // stalled together.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 2; }, 10000));
    EXPECT_EQ(link(), hourLink) << "the link on screen stays while new ones are signed";
    EXPECT_FALSE(test::namedChild<QPushButton>(*sheet, "copyButton")->isEnabled());

    gate->release(900);
    // Waits on the link and not on isGenerating, because the 7-day call is still stalled at this
    // point. A link that had vanished would also differ from the old one; the next check tells the
    // two apart.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->generatedURL() != QString::fromStdString(hourLink); }, 10000));
    EXPECT_THAT(link(), ::testing::HasSubstr("X-Amz-Expires=900"));
    // The older call may now finish. If its result were taken, the link would read 604800 under a
    // checked 15-minute segment.
    gate->release(604800);
    ASSERT_TRUE(waitUntilSettled());
    EXPECT_THAT(link(), ::testing::HasSubstr("X-Amz-Expires=900"));
    EXPECT_TRUE(expirySegment(*sheet, 900)->isChecked());
    EXPECT_TRUE(test::namedChild<QPushButton>(*sheet, "copyButton")->isEnabled());
    QTest::mouseClick(test::namedChild<QPushButton>(*sheet, "copyButton"), Qt::LeftButton);
    EXPECT_THAT(QGuiApplication::clipboard()->text().toStdString(), ::testing::HasSubstr("X-Amz-Expires=900"));
}

// Each generation reads the pane's bookmark anew; a failure takes the earlier
// link away, so its error shows and nothing stale can be copied.
TEST_F(PresignedURLSheetTest, AFailedGenerationRemovesTheEarlierLinkAndShowsItsError)
{
    open(report);
    ASSERT_TRUE(sheet->generatedURL().has_value());
    // Changes the bookmark under the open sheet. The next click must pick it up, which the "Disk"
    // entry in madeFor shows.
    state->leftPane().setSelectedBookmarkID(disk.id);
    // A lifetime other than the current hour, since choosing the current one again starts no
    // generation.
    choose(86400);
    ASSERT_TRUE(waitUntilSettled());
    EXPECT_EQ(madeFor, (std::vector<std::string>{"Demo", "Disk"}));
    EXPECT_EQ(sheet->generatedURL(), std::nullopt);
    EXPECT_EQ(test::namedChild<QLabel>(*sheet, "errorLine")->text(), "Local folders do not support S3 presigned URLs.");
    EXPECT_TRUE(test::namedChild<QLabel>(*sheet, "errorLine")->isVisible());
    EXPECT_FALSE(test::namedChild<QGroupBox>(*sheet, "linkBox")->isVisible());
    EXPECT_FALSE(test::namedChild<QPushButton>(*sheet, "copyButton")->isEnabled());

    // Back on a bookmark that can sign links, the sheet must recover: a new link replaces the
    // error line.
    state->leftPane().setSelectedBookmarkID(demo.id);
    choose(3600);
    ASSERT_TRUE(waitUntilSettled());
    EXPECT_THAT(link(), ::testing::HasSubstr("X-Amz-Expires=3600"));
    EXPECT_FALSE(test::namedChild<QLabel>(*sheet, "errorLine")->isVisible());
}

TEST_F(PresignedURLSheetTest, TheFailuresShowTheirTextsInTheRedLine)
{
    // One row per failure: a name for the trace, the item and the right pane's bookmark that cause
    // it, and the text expected.
    struct Case {
        const char* name;
        StorageItem item;
        std::optional<Uuid> bookmark;
        const char* text;
    };
    // The parent row comes with no bookmark as well, so two failures apply at once; its text shows
    // that the item is judged before the pane's connection.
    const Case cases[] = {
        {"parent row", StorageItem::parentDirectory("/"), std::nullopt,
         "Cannot generate a presigned URL for the parent directory."},
        {"no bookmark", report, std::nullopt, "No active connection in pane."},
        {"local folder", report, disk.id, "Local folders do not support S3 presigned URLs."},
    };
    for (const auto& failure : cases) {
        SCOPED_TRACE(failure.name);
        // The right pane is set and the sheet is opened for the right side, so these cases also
        // show that the sheet reads the side it was given.
        state->rightPane().setSelectedBookmarkID(failure.bookmark);
        open(failure.item, PaneSide::right);
        EXPECT_EQ(sheet->generatedURL(), std::nullopt);
        EXPECT_EQ(sheet->errorMessage(), failure.text);
        EXPECT_EQ(test::namedChild<QLabel>(*sheet, "errorLine")->text(), failure.text);
        EXPECT_TRUE(test::namedChild<QLabel>(*sheet, "errorLine")->isVisible());
        EXPECT_FALSE(test::namedChild<QWidget>(*sheet, "progressArea")->isVisible());
        EXPECT_FALSE(test::namedChild<QPushButton>(*sheet, "copyButton")->isEnabled());
        // A click on a disabled button must do nothing, so copied stays false even when the button
        // is hit.
        QTest::mouseClick(test::namedChild<QPushButton>(*sheet, "copyButton"), Qt::LeftButton);
        EXPECT_FALSE(sheet->copied());
        EXPECT_EQ(test::untranslatedTexts(sheet.get()), QStringList());
    }
    // Pictures the last case, the local folder, whose sheet is still open after the loop.
    test::grabInBothPalettes(sheet.get(), "presign-error");
}

TEST_F(PresignedURLSheetTest, ReturnCopiesNothingAndEscapeCloses)
{
    open(report);
    // Qt makes push buttons in a dialog autoDefault unless told otherwise, and Return would then
    // press the focused one. Each button of the sheet is checked, so a new one can't bring that
    // back unnoticed.
    for (const auto* button : sheet->findChildren<QPushButton*>()) {
        EXPECT_FALSE(button->autoDefault()) << button->text().toStdString();
        EXPECT_FALSE(button->isDefault()) << button->text().toStdString();
    }
    QGuiApplication::clipboard()->setText("untouched");
    // Focus on the copy button is the hardest case for Return: an autoDefault button would be
    // pressed here and overwrite "untouched".
    test::namedChild<QPushButton>(*sheet, "copyButton")->setFocus();
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "untouched");
    EXPECT_TRUE(sheet->isVisible());
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
}

// A file row's presign request presents the sheet window-modal; closing it
// clears the request, and the next one starts again at one hour.
TEST_F(PresignedURLSheetTest, TheWindowPresentsTheSheetForARequestAndClearsItOnClose)
{
    // Prepares the settings before the app is built from them, since the app reads them as it
    // starts.
    test::quietLaunch(defaults.settings());
    // Has its own state, built from the same settings and the same factory, so the demo bookmark
    // and its gate serve this window too. It is local, so it is gone before the fixture members it
    // refers to.
    QuillmarkApp app(defaults.settings(), keychain, &views->dialogs, factory());
    auto& window = app.window();
    window.setPresignTarget(PresignRequest{report, PaneSide::left});
    // The cast gives null both for no sheet and for a sheet of another kind, so the assertion
    // after it covers both.
    auto* first = qobject_cast<PresignedURLSheet*>(window.presentedSheet());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowModality(), Qt::WindowModal);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->generatedURL().has_value(); }, 10000));
    QTest::mouseClick(expirySegment(*first, 86400), Qt::LeftButton);
    // Waits for the end of the generation and not for a link, because the one-hour link is still
    // there right after the click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first->isGenerating(); }, 10000));
    QTest::keyClick(first, Qt::Key_Escape);
    // The pointer to the first sheet isn't used after this wait, since the window no longer
    // presents it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.presentedSheet() == nullptr; }, 5000));
    EXPECT_EQ(window.presignTarget(), std::nullopt);

    window.setPresignTarget(PresignRequest{report, PaneSide::left});
    auto* second = qobject_cast<PresignedURLSheet*>(window.presentedSheet());
    ASSERT_NE(second, nullptr);
    // The first sheet was left at 86400, so 3600 here shows that the choice isn't carried over.
    EXPECT_EQ(second->expirySeconds(), 3600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->generatedURL().has_value(); }, 10000));
    QTest::mouseClick(test::namedChild<QPushButton>(*second, "closeButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.presentedSheet() == nullptr; }, 5000));
}

// Against the S3 server of tests/services, with the bookmark's secret in the
// Secret Service: the link opens for anyone, without credentials.
class PresignedURLSheetS3 : public ::testing::Test {
protected:
    // Checks for both services before anything else, so nothing is written to the keyring or the
    // settings without them. The secret is saved before the state is built, as the state's clients
    // look it up there by the bookmark's id.
    void SetUp() override
    {
        QM_REQUIRE_SERVICE("QM_S3_ENDPOINT");
        QM_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS");
        s3 = test::s3ServerBookmark("S3 server");
        keychain.saveSecret(test::s3ServerKey, s3.id);
        Json array = Json::array();
        array.push_back(s3.toJson(JsonDateEncoding::secondsSinceReferenceDate));
        defaults.settings().setValue(AppState::bookmarksKey, QByteArray::fromStdString(array.dump()));
        // No factory is passed here, unlike in the demo fixture, so the state makes its own
        // clients.
        state = std::make_unique<AppState>(keychain, defaults.settings());
        views = std::make_unique<test::ViewEnvironment>(*state, defaults.settings());
    }
    // Takes things down from the sheet to the state, as each was built on the next, and removes
    // the secret only when none of them is left to read it. It also runs when SetUp ends early;
    // resetting an empty pointer is harmless then.
    void TearDown() override
    {
        sheet.reset();
        views.reset();
        state.reset();
        keychain.deleteSecret(s3.id);
    }

    // A fresh id in the service name and in the folder keeps runs apart on a shared keyring and
    // server.
    const KeychainService keychain{"com.quillmark.tests." + Uuid::generate().uuidString()};
    test::TemporarySettings defaults;
    const std::string folder = "/qm-" + Uuid::generate().uuidString() + "/";
    ConnectionBookmark s3;
    std::unique_ptr<AppState> state;
    std::unique_ptr<test::ViewEnvironment> views;
    std::unique_ptr<PresignedURLSheet> sheet;
};

// Sets nothing but the address, so whatever grants access has to be in the link's own query.
HttpResponse fetchWithoutCredentials(const QString& link)
{
    HttpRequest get;
    get.url = link.toStdString();
    return HttpTransport::perform(get, {});
}

TEST_F(PresignedURLSheetS3, TheCopiedLinkOpensTheFileWithoutCredentials)
{
    // The name has a space on purpose: the path must be encoded in the link just as it was for the
    // signature, or the server refuses it. The upload uses a client of its own, so the sheet's way
    // to its client and secret is tested separately.
    S3Client(s3, test::s3ServerKey).upload(bytesOf("shared report"), folder + "report final.txt", "text/plain", {});
    state->leftPane().setCurrentPath(folder);
    QCoro::waitFor(state->refreshPane(PaneSide::left));
    // Stops the test if the listing lacks the file, which keeps the search below from
    // dereferencing the end iterator.
    ASSERT_TRUE(test::lists(state->leftPane(), "report final.txt"));
    const auto item = *std::find_if(state->leftPane().items().begin(), state->leftPane().items().end(),
                                    [](const StorageItem& listed) { return listed.name() == "report final.txt"; });

    sheet = std::make_unique<PresignedURLSheet>(views->environment(), item, PaneSide::left);
    sheet->show();
    // Ends on a link or an error, so a refusal is reported at once with its message instead of as
    // a timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->generatedURL() || sheet->errorMessage(); }, 10000));
    ASSERT_EQ(sheet->errorMessage(), std::nullopt) << sheet->errorMessage()->toStdString();
    QTest::mouseClick(test::namedChild<QPushButton>(*sheet, "copyButton"), Qt::LeftButton);
    const auto copied = QGuiApplication::clipboard()->text();
    EXPECT_EQ(copied, *sheet->generatedURL());
    EXPECT_TRUE(copied.contains("X-Amz-Expires=3600"));
    // Fetches the text from the clipboard and not the sheet's own value, as this is what a user
    // would hand on.
    const auto fetched = fetchWithoutCredentials(copied);
    EXPECT_EQ(fetched.statusCode, 200) << copied.toStdString();
    EXPECT_EQ(fetched.body, bytesOf("shared report"));

    QTest::mouseClick(expirySegment(*sheet, 604800), Qt::LeftButton);
    // The earlier link may still be in place after the click, so the test waits for the generation
    // to end before reading the new one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->isGenerating(); }, 10000));
    ASSERT_TRUE(sheet->generatedURL().has_value());
    EXPECT_TRUE(sheet->generatedURL()->contains("X-Amz-Expires=604800"));
    EXPECT_EQ(fetchWithoutCredentials(*sheet->generatedURL()).statusCode, 200);
}

} // namespace
} // namespace quillmark
