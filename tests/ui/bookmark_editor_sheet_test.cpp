/*
 * Drives the bookmark editor sheet through its real controls and checks what it shows, how a
 * change of kind alters the fields, and what a save leaves in the bookmark list and in the
 * keyring. Workspace builds the application over temporary settings, the fixture opens sheets on
 * its environment, and Form finds the controls by object name so that a test can pick, type and
 * click. Results are then read from the sheet, from AppState and from the keychain. Typing relies
 * on focus, so a sheet should be the active window first. The locked-keyring case runs in a
 * process of its own and reports through its exit code.
 */
#include "sheets/bookmark_editor_sheet.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include "storage/date.hpp"
#include "storage/keychain_service.hpp"
#include "storage/uuid.hpp"
#include "support/bookmark_builder.hpp"
#include "support/qt/quiet_launch.hpp"
#include "support/private_secret_service.hpp"
#include "support/qt/event_loop.hpp"
#include "support/qt/temporary_settings.hpp"
#include "support/services.hpp"
#include "support/ui/screen_texts.hpp"
#include "support/ui/screenshots.hpp"
#include "support/ui/scripted_file_dialogs.hpp"
#include "window/dual_pane_workspace_view.hpp"
#include "window/quillmark_app.hpp"
#include "workspace/anonymous_telemetry.hpp"
#include "workspace/app_state.hpp"
#include "workspace/update_checker.hpp"

namespace quillmark {
namespace {

using namespace std::chrono_literals;

// The workspace of the program with a keychain of the test's own in the
// Secret Service; the launch task sends nothing.
class Workspace {
public:
    // The service name holds a fresh UUID, so secrets of one test do not meet those of another
    // test or of a parallel run.
    explicit Workspace(std::string serviceName = "com.quillmark.tests." + Uuid::generate().uuidString())
        : keychain(std::move(serviceName))
    {
        // Has to come before the application is built, which gets these same settings and would
        // otherwise start with the usual launch behaviour.
        test::quietLaunch(defaults.settings());
        app = std::make_unique<QuillmarkApp>(defaults.settings(), keychain, &fileDialogs);
    }
    ~Workspace()
    {
        // Secrets live in the keyring, outside the temporary settings, and would outlast the test.
        // The members are still alive in the destructor's body, so the bookmark list can be asked
        // for the ids. A bookmark already removed from the list is not covered.
        for (const auto& bookmark : app->appState().bookmarks()) {
            keychain.deleteSecret(bookmark.id);
        }
    }

    AppState& appState() { return app->appState(); }

    test::TemporarySettings defaults;
    const KeychainService keychain;
    test::ScriptedFileDialogs fileDialogs;
    // Declared last so that it is destroyed first: the application was handed the settings, the
    // keychain and the file dialogs declared above it.
    std::unique_ptr<QuillmarkApp> app;
};

// The sheet's controls, found by name as a user finds them by label.
struct Form {
    // Members are initialised in the order they are declared, and sheet stands first because
    // field() reads it. The pointers belong to the sheet, so a Form must not be used after its
    // sheet is gone. A control that is not found gives a null pointer.
    explicit Form(BookmarkEditorSheet& sheet)
        : sheet(sheet), name(field("nameField")), protocol(sheet.findChild<QComboBox*>("protocolPicker")),
          endpoint(field("endpointField")), region(field("regionField")), bucket(field("bucketField")),
          pathStyle(sheet.findChild<QCheckBox*>("pathStyleToggle")), accessKey(field("accessKeyField")),
          secret(field("secretField")), port(field("portField")), initialPath(field("initialPathField")),
          errorLine(sheet.findChild<QLabel*>("errorLine")), title(sheet.findChild<QLabel*>("titleLabel")),
          cancel(sheet.findChild<QPushButton*>("cancelButton")), save(sheet.findChild<QPushButton*>("saveButton"))
    {
    }

    QLineEdit* field(const char* objectName) const { return sheet.findChild<QLineEdit*>(objectName); }

    // The enum value serves as the row number, so the picker's items have to stand in the order of
    // the enum. Picking the current kind again is no index change.
    void pick(StorageProtocol kind) const { protocol->setCurrentIndex(static_cast<int>(kind.kind())); }
    // The old content is selected first, so the typed keys replace it instead of adding to it.
    // Focus stays in the field afterwards, which matters for fields that take their value when
    // they are left.
    static void type(QLineEdit* into, const QString& text)
    {
        into->setFocus();
        into->selectAll();
        QTest::keyClicks(into, text);
    }
    // Asks whether the control would show if the sheet did, so the answer concerns the row itself
    // and also holds once the sheet has closed.
    bool shown(QWidget* control) const { return control->isVisibleTo(&sheet); }
    QString labelOf(QWidget* control) const
    {
        // Works for a control whose direct parent widget has the form layout; the row's label is
        // then looked up from the field.
        auto* form = qobject_cast<QFormLayout*>(control->parentWidget()->layout());
        auto* label = qobject_cast<QLabel*>(form->labelForField(control));
        return label != nullptr ? label->text() : QString();
    }

    BookmarkEditorSheet& sheet;
    QLineEdit* name;
    QComboBox* protocol;
    QLineEdit* endpoint;
    QLineEdit* region;
    QLineEdit* bucket;
    QCheckBox* pathStyle;
    QLineEdit* accessKey;
    QLineEdit* secret;
    QLineEdit* port;
    QLineEdit* initialPath;
    QLabel* errorLine;
    QLabel* title;
    QPushButton* cancel;
    QPushButton* save;
};

// The values differ from the form's defaults, so a loaded field can be told from an untouched one:
// port 2222 is neither 443 nor 22, and "eu-central-1" is the default region of no kind in the
// tables below. The identity file and the sandbox key have no control in Form, so they can show
// whether an edit carries them along.
ConnectionBookmark storedBookmark(StorageProtocol kind, std::string region = "eu-central-1", std::int64_t port = 2222)
{
    return test::BookmarkBuilder(kind)
        .name("Stored")
        .endpoint("https://stored.example.com")
        .region(std::move(region))
        .bucket("stored-bucket")
        .user("stored-user")
        .port(port)
        .initialPath("/stored/")
        .identityFilePath("/home/me/.ssh/id_ed25519")
        .sandboxProfileKey("team")
        .createdAt(1000.0);
}

// Sets the default locale for one test and puts the previous one back.
class ScopedLocale {
public:
    // The previous locale is copied in the initialiser, before the body changes the default.
    explicit ScopedLocale(const QLocale& locale) : m_previous(QLocale()) { QLocale::setDefault(locale); }
    ~ScopedLocale() { QLocale::setDefault(m_previous); }

private:
    QLocale m_previous;
};

// A fresh Workspace is built for each test, so bookmarks saved by one test are not seen by the
// next.
class BookmarkEditorSheetTest : public ::testing::Test {
protected:
    // The caller owns the sheet, which is shown without blocking, so the test goes on while it is
    // open. Without a bookmark the sheet starts as a new form.
    std::unique_ptr<BookmarkEditorSheet> open(std::optional<ConnectionBookmark> existing = std::nullopt)
    {
        auto sheet = std::make_unique<BookmarkEditorSheet>(workspace.app->environment(), std::move(existing));
        sheet->show();
        // Focus moves between the fields only in the active window.
        sheet->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
        return sheet;
    }

    Workspace workspace;
};

TEST_F(BookmarkEditorSheetTest, ANewFormStartsOnTheFirstKindWithItsDefaults)
{
    auto sheet = open();
    const Form form(*sheet);
    EXPECT_EQ(form.title->text(), "New Connection Bookmark");
    EXPECT_EQ(sheet->storageProtocol(), StorageProtocol::cloudflareR2);
    EXPECT_EQ(form.protocol->currentText(), "Cloudflare R2");
    EXPECT_EQ(form.region->text(), "auto");
    // Read from the sheet and not from the field, because the port row is hidden for this kind.
    EXPECT_EQ(sheet->port(), 443);
    EXPECT_EQ(form.initialPath->text(), "/");
    EXPECT_TRUE(form.pathStyle->isChecked());
    EXPECT_TRUE(form.name->text().isEmpty());
    EXPECT_TRUE(form.secret->text().isEmpty());
    EXPECT_EQ(form.secret->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.endpoint->placeholderText(), "https://<account-id>.r2.cloudflarestorage.com");
    // Name and endpoint are still empty, and both are needed for a save.
    EXPECT_FALSE(form.save->isEnabled());
    EXPECT_FALSE(form.shown(form.errorLine));
    EXPECT_EQ(sheet->width(), BookmarkEditorSheet::sheetWidth);
    EXPECT_EQ(sheet->findChild<QLabel*>("keychainNote")->text(),
              "Credentials are stored exclusively in the system keyring — never plaintext on disk.");
    EXPECT_EQ(form.protocol->count(), 10);
    for (int index = 0; index < form.protocol->count(); ++index) {
        EXPECT_FALSE(form.protocol->itemIcon(index).isNull()) << index;
    }
}

TEST_F(BookmarkEditorSheetTest, ReturnSavesOnlyThroughTheOneDefaultButton)
{
    auto sheet = open();
    const Form form(*sheet);
    for (auto* button : sheet->findChildren<QPushButton*>()) {
        // Push buttons in a dialog are auto-default unless told otherwise, and one with the focus
        // would then take Return for itself.
        EXPECT_FALSE(button->autoDefault()) << button->text().toStdString();
        EXPECT_EQ(button->isDefault(), button == form.save) << button->text().toStdString();
    }
    const auto before = workspace.appState().bookmarks().size();

    // Return with the button disabled does nothing.
    Form::type(form.name, "Edge");
    QTest::keyClick(form.name, Qt::Key_Return);
    // A dialog that was never closed also reports Rejected, so it takes the visibility check as
    // well to show that Return did nothing.
    EXPECT_EQ(sheet->result(), QDialog::Rejected);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(workspace.appState().bookmarks().size(), before);

    Form::type(form.endpoint, "https://edge.example.com");
    // Name and endpoint are both filled now, so the default button is enabled and Return in a
    // field presses it.
    QTest::keyClick(form.endpoint, Qt::Key_Return);
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_FALSE(sheet->isVisible());
    ASSERT_EQ(workspace.appState().bookmarks().size(), before + 1);
    EXPECT_EQ(workspace.appState().bookmarks().back().name, "Edge");
}

TEST_F(BookmarkEditorSheetTest, EachKindShowsItsRowsAndHiddenRowsKeepTheirValues)
{
    struct Case {
        StorageProtocol kind;
        bool s3Rows; // region, bucket, path style
        bool credentialRows;
        bool portRow;
        const char* accessLabel;
        const char* secretLabel;
        const char* placeholder;
    };
    const char* accessKey = "Access Key ID";
    const char* secretKey = "Secret Access Key (stored in the system keyring)";
    const char* password = "Password (stored in the system keyring)";
    const std::vector<Case> cases = {
        {StorageProtocol::cloudflareR2, true, true, false, accessKey, secretKey,
         "https://<account-id>.r2.cloudflarestorage.com"},
        {StorageProtocol::awsS3, true, true, false, accessKey, secretKey, "https://s3.us-east-1.amazonaws.com"},
        {StorageProtocol::backblazeB2, true, true, false, accessKey, secretKey,
         "https://s3.us-west-004.backblazeb2.com"},
        {StorageProtocol::digitalOceanSpaces, true, true, false, accessKey, secretKey,
         "https://nyc3.digitaloceanspaces.com"},
        {StorageProtocol::minIO, true, true, false, accessKey, secretKey, "https://play.min.io:9000"},
        {StorageProtocol::wasabi, true, true, false, accessKey, secretKey, "https://s3.wasabisys.com"},
        {StorageProtocol::webDAV, false, true, false, "Username", password,
         "https://cloud.example.com/remote.php/dav/files/user"},
        {StorageProtocol::sftp, false, true, true, "Username", password, "sftp.example.com"},
        {StorageProtocol::local, false, false, false, "Username", password, "/home/you/Documents"},
        {StorageProtocol::demoSandbox, false, false, false, "Username", password, "sandbox://demo.local"},
    };
    auto sheet = open();
    const Form form(*sheet);
    // Set once before the loop, so each kind in turn has to leave them alone, hidden or not.
    // "kept-region" is no kind's default, which is why the region rule does not replace it either.
    form.bucket->setText("kept-bucket");
    form.accessKey->setText("kept-key");
    form.secret->setText("kept-secret");
    form.region->setText("kept-region");
    std::map<StorageProtocol::Kind, int> heights;
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.kind.rawValue()));
        // The first case is the kind a new form starts on, so this pick changes nothing and the
        // starting layout is checked too.
        form.pick(row.kind);
        EXPECT_TRUE(form.shown(form.name));
        EXPECT_TRUE(form.shown(form.protocol));
        EXPECT_TRUE(form.shown(form.endpoint));
        EXPECT_TRUE(form.shown(form.initialPath));
        EXPECT_EQ(form.shown(form.region), row.s3Rows);
        EXPECT_EQ(form.shown(form.bucket), row.s3Rows);
        EXPECT_EQ(form.shown(form.pathStyle), row.s3Rows);
        EXPECT_EQ(form.shown(form.accessKey), row.credentialRows);
        EXPECT_EQ(form.shown(form.secret), row.credentialRows);
        EXPECT_EQ(form.shown(form.port), row.portRow);
        EXPECT_EQ(form.labelOf(form.accessKey), row.accessLabel);
        EXPECT_EQ(form.labelOf(form.secret), row.secretLabel);
        EXPECT_EQ(form.endpoint->placeholderText(), row.placeholder);
        // Compares the width of the drawn text with the field's width less the frame on both
        // sides; a longer example would be cut off.
        EXPECT_LT(form.endpoint->fontMetrics().horizontalAdvance(row.placeholder),
                  form.endpoint->width() - 2 * form.endpoint->style()->pixelMetric(QStyle::PM_DefaultFrameWidth))
            << "the example endpoint fits its field";
        EXPECT_EQ(form.bucket->text(), "kept-bucket");
        EXPECT_EQ(form.accessKey->text(), "kept-key");
        EXPECT_EQ(form.secret->text(), "kept-secret");
        EXPECT_EQ(form.region->text(), "kept-region");
        EXPECT_EQ(sheet->width(), BookmarkEditorSheet::sheetWidth);
        EXPECT_GT(sheet->height(), 0);
        EXPECT_TRUE(test::untranslatedTexts(sheet.get()).isEmpty())
            << test::untranslatedTexts(sheet.get()).join("\n").toStdString();
        // Kept for the comparison after the loop. Of the rows that come and go, Wasabi shows five,
        // SFTP three, WebDAV two, and the local and sandbox kinds none.
        heights[row.kind.kind()] = sheet->height();
    }
    // Fewer rows, a shorter sheet.
    EXPECT_GT(heights[StorageProtocol::wasabi], heights[StorageProtocol::sftp]);
    EXPECT_GT(heights[StorageProtocol::sftp], heights[StorageProtocol::webDAV]);
    EXPECT_GT(heights[StorageProtocol::webDAV], heights[StorageProtocol::local]);
    EXPECT_EQ(heights[StorageProtocol::local], heights[StorageProtocol::demoSandbox]);
}

TEST_F(BookmarkEditorSheetTest, ChangingTheKindSetsThePortAndReplacesOnlyADefaultRegion)
{
    struct Case {
        StorageProtocol from;
        std::string region; // as loaded: loading itself changes nothing
        StorageProtocol to;
        std::string expectedRegion;
        std::int64_t expectedPort;
    };
    // The match with a default region is exact: " auto", "Auto" and "us-east-1 " all stay. "auto"
    // gives way even when the kind being left is S3, whose own default is "us-east-1".
    // "us-west-004" gives way when Backblaze is left, but stays when DigitalOcean is, since it is
    // not that kind's default.
    const std::vector<Case> cases = {
        {StorageProtocol::cloudflareR2, "auto", StorageProtocol::awsS3, "us-east-1", 443},
        {StorageProtocol::awsS3, "us-east-1", StorageProtocol::sftp, "", 22},
        {StorageProtocol::sftp, "", StorageProtocol::backblazeB2, "us-west-004", 443},
        {StorageProtocol::minIO, "us-east-1", StorageProtocol::digitalOceanSpaces, "nyc3", 443},
        {StorageProtocol::webDAV, "", StorageProtocol::cloudflareR2, "auto", 443},
        {StorageProtocol::awsS3, "auto", StorageProtocol::local, "", 443},
        {StorageProtocol::local, "", StorageProtocol::sftp, "", 22},
        {StorageProtocol::awsS3, "eu-central-1", StorageProtocol::sftp, "eu-central-1", 22},
        {StorageProtocol::awsS3, "eu-central-1", StorageProtocol::wasabi, "eu-central-1", 443},
        {StorageProtocol::cloudflareR2, " auto", StorageProtocol::awsS3, " auto", 443},
        {StorageProtocol::cloudflareR2, "Auto", StorageProtocol::awsS3, "Auto", 443},
        {StorageProtocol::awsS3, "us-east-1 ", StorageProtocol::backblazeB2, "us-east-1 ", 443},
        {StorageProtocol::sftp, "", StorageProtocol::sftp, "", 2222}, // the same kind again is no change
        // The default of the kind being left counts as untouched too.
        {StorageProtocol::backblazeB2, "us-west-004", StorageProtocol::minIO, "us-east-1", 443},
        {StorageProtocol::digitalOceanSpaces, "nyc3", StorageProtocol::webDAV, "", 443},
        {StorageProtocol::digitalOceanSpaces, "us-west-004", StorageProtocol::minIO, "us-west-004", 443},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.from.rawValue()) + " \"" + row.region + "\" -> " + std::string(row.to.rawValue()));
        // Port 2222 is no kind's default, so a port of 443 or 22 afterwards must come from the
        // change of kind. In the row that goes from SFTP to SFTP it has to stay.
        auto sheet = open(storedBookmark(row.from, row.region, 2222));
        const Form form(*sheet);
        EXPECT_EQ(form.region->text().toStdString(), row.region);
        EXPECT_EQ(sheet->port(), 2222);
        form.pick(row.to);
        EXPECT_EQ(sheet->storageProtocol(), row.to);
        EXPECT_EQ(form.region->text().toStdString(), row.expectedRegion);
        EXPECT_EQ(sheet->port(), row.expectedPort);
        // The field is checked along with the sheet's value. QString reads numbers here without
        // grouping signs, so a shown "2,222" would come out as 0.
        EXPECT_EQ(form.port->text().toLongLong(), row.expectedPort);
    }
}

TEST_F(BookmarkEditorSheetTest, TheRuleFollowsAWholeRoundOfKinds)
{
    auto sheet = open();
    const Form form(*sheet);
    // One sheet goes through all the picks, unlike in the table above. The region runs from "auto"
    // to "us-east-1", to empty and back to "us-east-1", so an emptied region has to be filled
    // again.
    form.pick(StorageProtocol::awsS3);
    EXPECT_EQ(form.region->text(), "us-east-1");
    form.pick(StorageProtocol::sftp);
    EXPECT_EQ(form.region->text(), "");
    EXPECT_EQ(sheet->port(), 22);
    form.pick(StorageProtocol::wasabi);
    EXPECT_EQ(form.region->text(), "us-east-1");
    EXPECT_EQ(sheet->port(), 443);
}

TEST_F(BookmarkEditorSheetTest, ArrowKeysThroughTheKindsApplyTheRuleAtEveryKindPassed)
{
    // Each arrow step is a pick: a region still the default of the kind
    // being left is no region of the user's and gives way to the next one.
    struct Case {
        StorageProtocol from;
        std::string region;
        Qt::Key key;
        int presses;
        StorageProtocol to;
        std::string expectedRegion;
    };
    // Four steps down from Cloudflare R2 take the region from "auto" over "us-east-1",
    // "us-west-004" and "nyc3" to "us-east-1". In the last row "nyc3" is a default, but not that
    // of S3, the kind being left, so it stays.
    const std::vector<Case> cases = {
        {StorageProtocol::cloudflareR2, "auto", Qt::Key_Down, 4, StorageProtocol::minIO, "us-east-1"},
        {StorageProtocol::cloudflareR2, "auto", Qt::Key_Down, 2, StorageProtocol::backblazeB2, "us-west-004"},
        {StorageProtocol::cloudflareR2, "auto", Qt::Key_Down, 3, StorageProtocol::digitalOceanSpaces, "nyc3"},
        {StorageProtocol::cloudflareR2, "auto", Qt::Key_Down, 7, StorageProtocol::sftp, ""},
        {StorageProtocol::wasabi, "us-east-1", Qt::Key_Up, 5, StorageProtocol::cloudflareR2, "auto"},
        {StorageProtocol::sftp, "", Qt::Key_Up, 4, StorageProtocol::digitalOceanSpaces, "nyc3"},
        {StorageProtocol::backblazeB2, "us-west-004", Qt::Key_Down, 2, StorageProtocol::minIO, "us-east-1"},
        // A region the user typed survives the whole walk.
        {StorageProtocol::cloudflareR2, "eu-west-2", Qt::Key_Down, 5, StorageProtocol::wasabi, "eu-west-2"},
        {StorageProtocol::awsS3, "nyc3", Qt::Key_Down, 1, StorageProtocol::backblazeB2, "nyc3"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.from.rawValue()) + " \"" + row.region + "\" -> " + std::string(row.to.rawValue()));
        auto sheet = open(storedBookmark(row.from, row.region));
        const Form form(*sheet);
        // The arrow keys are meant for the picker, which changes its current item by one for each
        // press.
        form.protocol->setFocus();
        for (int press = 0; press < row.presses; ++press) {
            QTest::keyClick(form.protocol, row.key);
        }
        EXPECT_EQ(sheet->storageProtocol(), row.to);
        EXPECT_EQ(form.region->text().toStdString(), row.expectedRegion);
    }
}

TEST_F(BookmarkEditorSheetTest, EveryRowComesBackWholeWhateverKindsCameBefore)
{
    // SFTP, then WebDAV, then an S3 kind once left the path-style toggle out
    // with a blank gap in its place. Each kind's sheet, reached from any
    // other kind after any third, looks as it does when opened on that kind.
    std::map<StorageProtocol::Kind, int> freshHeights;
    // The reference heights come from sheets opened directly on a kind, with no earlier pick that
    // could have left something behind.
    for (const auto kind : StorageProtocol::allCases()) {
        auto fresh = open(storedBookmark(kind));
        freshHeights[kind.kind()] = fresh->height();
    }
    auto sheet = open();
    const Form form(*sheet);
    const std::vector<QWidget*> rows = {form.region,    form.bucket, form.pathStyle,
                                        form.accessKey, form.secret, form.port};
    // All ordered pairs of kinds are tried, including the same kind twice, on one sheet that is
    // never reopened. Leftovers of earlier rounds would therefore show up as well.
    for (const auto first : StorageProtocol::allCases()) {
        for (const auto second : StorageProtocol::allCases()) {
            // These two kinds together show all six rows that come and go: the S3 one has all but
            // the port, and SFTP has the port with both credential rows.
            for (const StorageProtocol third : {StorageProtocol::awsS3, StorageProtocol::sftp}) {
                form.pick(first);
                form.pick(second);
                form.pick(third);
                SCOPED_TRACE(std::string(first.rawValue()) + ", " + std::string(second.rawValue()) + ", " +
                             std::string(third.rawValue()));
                EXPECT_EQ(sheet->height(), freshHeights[third.kind()]);
                // Finishes any layout work still pending, so the row heights read next are the
                // final ones.
                sheet->layout()->activate();
                for (auto* row : rows) {
                    if (form.shown(row)) {
                        // A row that was squeezed or stretched differs from its size hint, which
                        // the height of the whole sheet alone might not reveal.
                        EXPECT_EQ(row->height(), row->sizeHint().height()) << row->objectName().toStdString();
                    }
                }
            }
        }
    }
}

TEST_F(BookmarkEditorSheetTest, ThePortShowsTypedDigitsAndIgnoresTextThatIsNoNumber)
{
    // "2,222" is a whole number only where the comma groups digits, so the outcome must not depend
    // on the machine's locale. It is set before the sheet is opened.
    const ScopedLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    auto existing = storedBookmark(StorageProtocol::sftp, "", 2222);
    auto sheet = open(existing);
    const Form form(*sheet);
    EXPECT_EQ(form.title->text(), "Edit Connection Bookmark");
    EXPECT_EQ(form.port->text(), "2222");
    {
        // A second sheet on the same bookmark, saved untouched, must write back the port it
        // loaded. The bookmark was not in the list until then; this save adds it under its own id.
        auto unchanged = open(existing);
        Form(*unchanged).save->click();
        ASSERT_EQ(unchanged->result(), QDialog::Accepted);
        EXPECT_EQ(workspace.appState().bookmark(existing.id)->port, 2222);
    }
    // The inner sheet had become the active window. Without activating this one again, focus would
    // not move between its fields and the port would not be taken over.
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));

    // The text counts once the user leaves the field, as a whole.
    Form::type(form.port, "22x");
    form.name->setFocus();
    // "22x" is refused as a whole and not read as 22, and the field goes back to the last valid
    // port.
    EXPECT_EQ(sheet->port(), 2222);
    EXPECT_EQ(form.port->text(), "2222");

    Form::type(form.port, "70000"); // no range check
    form.name->setFocus();
    EXPECT_EQ(sheet->port(), 70000);
    Form::type(form.port, "");
    form.name->setFocus();
    EXPECT_EQ(sheet->port(), 70000);
    EXPECT_EQ(form.port->text(), "70000");
    Form::type(form.port, "2,222"); // the locale's own grouping is read
    form.name->setFocus();
    EXPECT_EQ(sheet->port(), 2222);
    EXPECT_EQ(form.port->text(), "2222");

    // Saving straight from the field takes what it holds.
    Form::type(form.port, "8022");
    // click() does not move the focus, so the port field has not been left yet and the save itself
    // has to read its text.
    form.save->click();
    ASSERT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_EQ(workspace.appState().bookmark(existing.id)->port, 8022);
}

TEST_F(BookmarkEditorSheetTest, SaveStaysDisabledWhileNameOrEndpointIsBlankForEveryKind)
{
    struct Case {
        QString name;
        QString endpoint;
        bool enabled;
    };
    // Spaces and tabs at the ends do not count as content, so "   " is blank while " Name " is
    // not.
    const std::vector<Case> cases = {
        {"", "", false},
        {"", "host", false},
        {"Name", "", false},
        {"   ", "host", false},
        {"\t \t", "host", false},
        {"Name", " \t ", false},
        {" Name ", " host\t", true},
        {"\nName", "host", true}, // line breaks are not blanks
    };
    auto sheet = open();
    const Form form(*sheet);
    for (const auto kind : StorageProtocol::allCases()) {
        // The fields are set anew for each kind, so the rule has to hold whichever rows are
        // visible.
        form.pick(kind);
        for (const auto& row : cases) {
            SCOPED_TRACE(std::string(kind.rawValue()) + " [" + row.name.toStdString() + "] [" +
                         row.endpoint.toStdString() + "]");
            form.name->setText(row.name);
            form.endpoint->setText(row.endpoint);
            EXPECT_EQ(form.save->isEnabled(), row.enabled);
            // The button and canSave() must agree, or a direct call of save() could follow another
            // rule than the click.
            EXPECT_EQ(sheet->canSave(), row.enabled);
        }
    }
    // A blank form cannot be saved through save() either.
    form.name->setText("  ");
    // This is a copy of the list, not a reference, so it keeps the old state for the comparison.
    // The endpoint still holds "host" from the last case; the blank name alone has to stop the
    // save.
    const auto before = workspace.appState().bookmarks();
    sheet->save();
    EXPECT_EQ(workspace.appState().bookmarks(), before);
    EXPECT_TRUE(sheet->isVisible());
}

TEST_F(BookmarkEditorSheetTest, SavingANewBookmarkTrimsTheFieldsAndStoresNoSecretUntyped)
{
    auto sheet = open();
    const Form form(*sheet);
    const auto before = workspace.appState().bookmarks();
    form.pick(StorageProtocol::minIO);
    Form::type(form.name, "  Lab MinIO ");
    // Set directly, because a tab sent as a key press would move the focus instead of landing in
    // the text.
    form.endpoint->setText("\t http://127.0.0.1:9000 \t");
    Form::type(form.region, " us-east-1 ");
    Form::type(form.bucket, " media ");
    Form::type(form.accessKey, " AKIA ");
    // The toggle starts ticked, so one click turns it off and the saved value differs from the
    // default.
    form.pathStyle->click();
    // An emptied initial path is saved as "/", as checked below.
    form.initialPath->clear();
    // The two times enclose the save, so the creation date can be checked without knowing it
    // exactly.
    const auto saveStarted = Date::now();
    form.save->click();
    const auto saveEnded = Date::now();

    ASSERT_EQ(sheet->result(), QDialog::Accepted);
    const auto& bookmarks = workspace.appState().bookmarks();
    ASSERT_EQ(bookmarks.size(), before.size() + 1);
    // The earlier bookmarks keep their place and content, and the new one goes to the end. The
    // size check above must come first, as the comparison reads as many elements from the new list
    // as the old one had.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), bookmarks.begin()));
    const auto& saved = bookmarks.back();
    for (const auto& old : before) {
        EXPECT_NE(saved.id, old.id);
    }
    EXPECT_EQ(saved.name, "Lab MinIO");
    EXPECT_EQ(saved.storageProtocol, StorageProtocol::minIO);
    EXPECT_EQ(saved.endpoint, "http://127.0.0.1:9000");
    EXPECT_EQ(saved.region, "us-east-1");
    EXPECT_EQ(saved.bucket, "media");
    EXPECT_EQ(saved.accessKeyOrUsername, "AKIA");
    EXPECT_EQ(saved.port, 443);
    EXPECT_EQ(saved.initialPath, "/");
    EXPECT_FALSE(saved.usePathStyle);
    EXPECT_EQ(saved.identityFilePath, std::nullopt);
    EXPECT_EQ(saved.sandboxProfileKey, std::nullopt);
    EXPECT_GE(saved.createdAt, saveStarted);
    EXPECT_LE(saved.createdAt, saveEnded);
    EXPECT_EQ(workspace.keychain.loadSecret(saved.id), std::nullopt);
    // Persisted for the next start.
    EXPECT_EQ(AppState(workspace.keychain, *workspace.defaults.reopen()).bookmarks(), bookmarks);
}

TEST_F(BookmarkEditorSheetTest, HiddenRowsAreSavedAsTheyStandAndAnInitialPathAsTyped)
{
    auto sheet = open();
    const Form form(*sheet);
    // Typed while the starting kind still shows these rows; the later picks hide them without
    // clearing them.
    Form::type(form.bucket, "left-over");
    Form::type(form.accessKey, "left-over-key");
    form.pick(StorageProtocol::sftp);
    // This port does not survive the next pick: the change to the local kind sets 443, and that is
    // what gets saved.
    Form::type(form.port, "2200");
    form.pick(StorageProtocol::local);
    Form::type(form.name, "Documents");
    Form::type(form.endpoint, "/home/me/Documents");
    // A single space is kept as it is, unlike the trimmed fields and unlike an empty path, which
    // becomes "/".
    Form::type(form.initialPath, " ");
    form.save->click();
    ASSERT_EQ(sheet->result(), QDialog::Accepted);
    const auto& saved = workspace.appState().bookmarks().back();
    EXPECT_EQ(saved.storageProtocol, StorageProtocol::local);
    EXPECT_EQ(saved.bucket, "left-over");
    EXPECT_EQ(saved.accessKeyOrUsername, "left-over-key");
    EXPECT_EQ(saved.port, 443); // the change to local set it
    EXPECT_EQ(saved.region, "");
    EXPECT_EQ(saved.initialPath, " ");
}

TEST_F(BookmarkEditorSheetTest, ATypedSecretGoesIntoTheKeyringAsTyped)
{
    // The secret is written to and read back from a real Secret Service, which is reached over the
    // session bus.
    QM_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS");
    auto sheet = open();
    const Form form(*sheet);
    form.pick(StorageProtocol::webDAV);
    Form::type(form.name, "Team DAV");
    Form::type(form.endpoint, "https://dav.example.com/files");
    Form::type(form.accessKey, "me");
    // The leading space and the trailing tab would be lost by trimming, and the umlauts by a wrong
    // encoding; the keyring has to return the same UTF-8 bytes.
    const QString secret = QString::fromUtf8(" pässwörd\t");
    form.secret->setText(secret);
    form.save->click();
    ASSERT_EQ(sheet->result(), QDialog::Accepted);
    const auto& saved = workspace.appState().bookmarks().back();
    EXPECT_EQ(saved.name, "Team DAV");
    EXPECT_EQ(workspace.keychain.loadSecret(saved.id), secret.toStdString());
}

TEST_F(BookmarkEditorSheetTest, EditingKeepsIdentityAndStoredSecretUnlessANewOneIsTyped)
{
    QM_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS");
    auto existing = storedBookmark(StorageProtocol::sftp, "", 2222);
    workspace.appState().saveBookmark(existing, std::string("stored-secret"));
    // The place of the edited bookmark in the list. Another one is added after it, so an edit that
    // moved the bookmark to the end would be noticed.
    const auto position = workspace.appState().bookmarks().size() - 1;
    workspace.appState().saveBookmark(storedBookmark(StorageProtocol::webDAV), std::nullopt);

    {
        auto sheet = open(existing);
        const Form form(*sheet);
        EXPECT_EQ(form.name->text(), "Stored");
        EXPECT_EQ(form.protocol->currentText(), "SFTP");
        EXPECT_EQ(form.endpoint->text(), "https://stored.example.com");
        EXPECT_EQ(form.accessKey->text(), "stored-user");
        EXPECT_EQ(form.initialPath->text(), "/stored/");
        // storedBookmark sets no path style, and a new form starts with the toggle ticked, so an
        // empty box comes from the loaded bookmark and not from the form's default.
        EXPECT_FALSE(form.pathStyle->isChecked());
        EXPECT_TRUE(form.secret->text().isEmpty()) << "the stored secret is never shown";
        Form::type(form.name, "Renamed");
        // The stored bookmark was created at 1000.0, so a date from this moment on shows that
        // saving an edit sets the creation date anew.
        const auto saveStarted = Date::now();
        form.save->click();
        ASSERT_EQ(sheet->result(), QDialog::Accepted);
        const auto& saved = workspace.appState().bookmarks()[position];
        EXPECT_EQ(saved.id, existing.id);
        EXPECT_EQ(saved.name, "Renamed");
        EXPECT_EQ(saved.port, 2222);
        EXPECT_EQ(saved.identityFilePath, existing.identityFilePath);
        EXPECT_EQ(saved.sandboxProfileKey, existing.sandboxProfileKey);
        EXPECT_GE(saved.createdAt, saveStarted);
        // The secret field was left empty, which means "keep the stored one" and not "delete it".
        EXPECT_EQ(workspace.keychain.loadSecret(existing.id), "stored-secret");
    }
    {
        // Opened on the bookmark as it is now in the list. The older local copy still has the name
        // "Stored" and would bring it back on saving.
        auto sheet = open(*workspace.appState().bookmark(existing.id));
        const Form form(*sheet);
        Form::type(form.secret, "new-secret");
        form.save->click();
        ASSERT_EQ(sheet->result(), QDialog::Accepted);
        EXPECT_EQ(workspace.keychain.loadSecret(existing.id), "new-secret");
        EXPECT_EQ(workspace.appState().bookmarks()[position].name, "Renamed");
    }
}

TEST_F(BookmarkEditorSheetTest, ASecretLeftHiddenByAKindWithoutCredentialsIsNotStored)
{
    QM_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS");
    for (const StorageProtocol kind : {StorageProtocol::local, StorageProtocol::demoSandbox}) {
        SCOPED_TRACE(std::string(kind.rawValue()));
        // A new bookmark: nothing reaches the keyring.
        {
            auto sheet = open();
            const Form form(*sheet);
            // Has to be typed before the pick, while the starting kind still shows the secret row.
            Form::type(form.secret, "typed-for-r2");
            form.pick(kind);
            EXPECT_FALSE(form.shown(form.secret));
            Form::type(form.name, "No credentials");
            Form::type(form.endpoint, "/srv/data");
            form.save->click();
            ASSERT_EQ(sheet->result(), QDialog::Accepted);
            // The new bookmark is the last in the list, so its id leads to the keyring entry that
            // must not exist.
            EXPECT_EQ(workspace.keychain.loadSecret(workspace.appState().bookmarks().back().id), std::nullopt);
        }
        // An edited one keeps the secret it had.
        {
            auto existing = storedBookmark(StorageProtocol::awsS3);
            workspace.appState().saveBookmark(existing, std::string("old"));
            auto sheet = open(existing);
            const Form form(*sheet);
            // Typed on the S3 kind and then hidden by the pick. The save must ignore "new" and
            // leave "old" in the keyring.
            Form::type(form.secret, "new");
            form.pick(kind);
            form.save->click();
            ASSERT_EQ(sheet->result(), QDialog::Accepted);
            EXPECT_EQ(workspace.keychain.loadSecret(existing.id), "old");
        }
    }
    // Back on a kind that uses it, the kept secret shows again and is stored.
    auto sheet = open();
    const Form form(*sheet);
    form.pick(StorageProtocol::webDAV);
    Form::type(form.secret, "dav-secret");
    form.pick(StorageProtocol::local);
    // Going to the local kind and back hides the field and shows it again. The text stays in it,
    // and with a kind that has credentials the save stores it.
    form.pick(StorageProtocol::webDAV);
    EXPECT_TRUE(form.shown(form.secret));
    EXPECT_EQ(form.secret->text(), "dav-secret");
    Form::type(form.name, "DAV");
    Form::type(form.endpoint, "https://dav.example.com");
    form.save->click();
    ASSERT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_EQ(workspace.keychain.loadSecret(workspace.appState().bookmarks().back().id), "dav-secret");
}

// Runs in a fresh process with a Secret Service of its own whose keyring is
// then locked (see PrivateSecretService). Prints what went wrong and returns 1.
int saveIntoALockedKeyring()
{
    std::string failures;
    // Collects all broken expectations as text. Failures of test assertions in this child process
    // would not reach the parent, which sees the exit code and the error output.
    auto check = [&](bool holds, const char* what) {
        if (!holds) {
            failures += std::string(what) + "\n";
        }
    };
    // Declared outside the block below so that it outlives the workspace, whose destructor still
    // calls the keychain to delete secrets.
    const test::PrivateSecretService secretService;
    if (!secretService.started()) {
        std::fputs("no private Secret Service\n", stderr);
        return 1;
    }
    {
        Workspace workspace;
        auto existing = storedBookmark(StorageProtocol::awsS3);
        workspace.appState().saveBookmark(existing, std::string("old"));
        const auto bookmarksBefore = workspace.appState().bookmarks();
        // Locked only after "old" was stored, since that save needs an open keyring. From here on
        // a save with a typed secret is expected to fail.
        secretService.lockLoginKeyring();

        BookmarkEditorSheet sheet(workspace.app->environment(), existing);
        sheet.show();
        const Form form(sheet);
        Form::type(form.name, "Renamed");
        Form::type(form.bucket, "other-bucket");
        Form::type(form.secret, "new-secret");
        form.pathStyle->click();
        // Taken after the edits and right before the save, as the base for counting what the
        // failed save adds.
        const auto fields = test::screenTexts(&sheet);
        form.save->click();

        // Rejected is also the result of a dialog that was never closed, so visibility is what
        // tells this state from a cancelled sheet.
        check(sheet.isVisible() && sheet.result() == QDialog::Rejected, "the sheet stays open");
        check(form.shown(form.errorLine), "the error line shows");
        check(sheet.errorMessage() && *sheet.errorMessage() == form.errorLine->text(), "errorMessage is the line");
        // Only the words around the code are compared, so the number itself may differ between
        // services.
        check(form.errorLine->text().startsWith("The system keyring refused the operation (code ") &&
                  form.errorLine->text().endsWith(")."),
              "the keychain error's description");
        check(form.name->text() == "Renamed" && form.bucket->text() == "other-bucket" &&
                  form.secret->text() == "new-secret" && form.pathStyle->isChecked() &&
                  sheet.storageProtocol() == StorageProtocol::awsS3 && form.region->text() == "eu-central-1",
              "every field as it was");
        // screenTexts also reads hidden widgets but skips blank texts, so one more entry means the
        // error line was empty before and nothing else gained a text.
        check(test::screenTexts(&sheet).size() == fields.size() + 1, "only the error line was added");
        check(workspace.appState().bookmarks() == bookmarksBefore, "the list is unchanged");
        // The keyring's error speaks of this desktop, like every other text.
        const auto untranslated = test::untranslatedTexts(&sheet);
        check(untranslated.isEmpty(), "no untranslated text");
        test::grabInBothPalettes(&sheet, "bookmark-editor-keychain-error");

        // A second failed save replaces the line; cancelling then saves nothing.
        form.save->click();
        check(sheet.isVisible() && form.shown(form.errorLine), "a second failure keeps it open");
        form.cancel->click();
        check(!sheet.isVisible() && sheet.result() == QDialog::Rejected, "cancel closes");
        // Two failed saves and the cancel together must leave the list as it was, with the name
        // still "Stored".
        check(workspace.appState().bookmarks() == bookmarksBefore, "cancel saved nothing");
    }
    if (!failures.empty()) {
        std::fputs(failures.c_str(), stderr);
        return 1;
    }
    return 0;
}

TEST(BookmarkEditorSheetWithALockedKeyring, ShowsTheKeychainErrorAndKeepsTheFormOpenAsItWas)
{
    QM_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS");
    // In this style the test program is started again for the child instead of being forked, so
    // the child sets up its own QApplication and bus connection.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The returned value becomes the exit code, and 0 means that all checks held. The empty
    // pattern puts no condition on the error output.
    EXPECT_EXIT(std::exit(saveIntoALockedKeyring()), ::testing::ExitedWithCode(0), "");
}

TEST_F(BookmarkEditorSheetTest, TheWindowPresentsItWindowModalAndEscapeClosesIt)
{
    auto& window = workspace.app->window();
    auto existing = storedBookmark(StorageProtocol::webDAV);
    workspace.appState().saveBookmark(existing, std::nullopt);
    // Copied after the bookmark was saved, so the list already holds it in both comparisons below.
    const auto before = workspace.appState().bookmarks();

    window.openBookmarkEditor(existing);
    // The window keeps track of the sheet, so this pointer must not be used once presentedSheet()
    // has become null.
    auto* sheet = qobject_cast<BookmarkEditorSheet*>(window.presentedSheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->width(), BookmarkEditorSheet::sheetWidth);
    EXPECT_EQ(Form(*sheet).title->text(), "Edit Connection Bookmark");
    Form::type(Form(*sheet).name, "Changed but cancelled");
    QTest::keyClick(Form(*sheet).name, Qt::Key_Escape);
    // The window may let go of the sheet only once events have been handled, hence the wait of up
    // to two seconds.
    ASSERT_TRUE(test::processEventsUntil([&] { return window.presentedSheet() == nullptr; }, 2s));
    EXPECT_FALSE(window.showingBookmarkEditor());
    EXPECT_EQ(workspace.appState().bookmarks(), before);

    window.openBookmarkEditor(std::nullopt);
    // The pointer is fetched again, because the one from before belonged to the sheet just closed.
    sheet = qobject_cast<BookmarkEditorSheet*>(window.presentedSheet());
    ASSERT_NE(sheet, nullptr);
    const Form form(*sheet);
    EXPECT_EQ(form.title->text(), "New Connection Bookmark");
    form.pick(StorageProtocol::demoSandbox);
    Form::type(form.name, "Playground");
    // The sandbox kind needs an endpoint like any other; without it the save button would stay
    // disabled and the click would do nothing.
    Form::type(form.endpoint, "sandbox://demo.local");
    form.save->click();
    ASSERT_TRUE(test::processEventsUntil([&] { return window.presentedSheet() == nullptr; }, 2s));
    EXPECT_FALSE(window.showingBookmarkEditor());
    ASSERT_EQ(workspace.appState().bookmarks().size(), before.size() + 1);
    EXPECT_EQ(workspace.appState().bookmarks().back().name, "Playground");
}

} // namespace
} // namespace quillmark
