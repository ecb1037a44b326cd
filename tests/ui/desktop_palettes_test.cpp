/*
 * Checks that the colours drawn on a surface keep a minimum contrast with it, across a table of
 * desktop palettes and in the palette the running desktop supplies. The plain tests call the
 * colour functions directly with chosen surfaces and hues. The window tests first put the
 * workspace window into a state with several kinds of row, then record what a widget draws
 * together with the colour beneath it and hold each recorded ink to a contrast floor. The palette
 * is state of the whole application, so the test that swaps it does so through a guard, and the
 * rows are prepared once and judged again under each palette.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QCoroTask>
#include <QDialog>
#include <QTest>

#include "support/ui/desktop_palettes.hpp"
#include "support/ui/paint_recorder.hpp"
#include "support/ui/view_parts.hpp"
#include "support/ui/workspace_window_test.hpp"
#include "window/file_pane_view.hpp"
#include "window/file_table_view.hpp"
#include "window/presign_request.hpp"
#include "window/readable_placeholders.hpp"
#include "widgets/ui_colors.hpp"
#include "widgets/ui_text.hpp"
#include "workspace/app_state.hpp"
#include "workspace/pane_state.hpp"

namespace quillmark {
namespace {

using test::DesktopPalette;
using test::desktopPalettes;

// Puts the application's palette back however a test ends.
class ApplicationPalette {
public:
    // The palette is copied here, so the guard has to exist before the first set(); made later, it
    // would bring back an already changed palette.
    ApplicationPalette() : m_original(QApplication::palette()) {}
    ~ApplicationPalette() { QApplication::setPalette(m_original); }
    // Not copyable, because a copy would write the palette back at the end of its own lifetime,
    // possibly while a test still relies on another one.
    ApplicationPalette(const ApplicationPalette&) = delete;
    ApplicationPalette& operator=(const ApplicationPalette&) = delete;

    void set(const QPalette& palette)
    {
        QApplication::setPalette(palette);
        // Runs the events already pending, so that updates queued by the palette change are
        // handled before the caller records what is drawn.
        QApplication::processEvents();
    }

private:
    QPalette m_original;
};

QString describe(const QColor& color)
{
    return color.name();
}

TEST(DesktopPalettes, SecondaryColoursStandOutOnEverySurfaceOfEveryPalette)
{
    const QPalette::ColorRole surfaces[] = {QPalette::Window, QPalette::Base, QPalette::AlternateBase,
                                            QPalette::Button};
    // Hues as they come, before readable() fits them to a surface. The name serves the failure
    // trace.
    const struct {
        const char* name;
        QColor hue;
    } hues[] = {{"green", UiColors::green()},
                {"red", UiColors::red()},
                {"orange", UiColors::orange()},
                {"teal", UiColors::teal()},
                {"blue", UiColors::blue()}};
    for (const auto& [name, palette] : desktopPalettes()) {
        for (const auto role : surfaces) {
            // The role appears in the trace as its enum number, so Button reads 1 and Base reads
            // 9.
            SCOPED_TRACE(name.toStdString() + " surface " + std::to_string(role));
            const auto on = Surface::of(palette, role);
            const double primary = UiColors::contrastRatio(on.text, on.background);
            const double secondary = UiColors::contrastRatio(UiColors::secondaryText(on), on.background);
            const double tertiary = UiColors::contrastRatio(UiColors::tertiaryText(on), on.background);
            // Together with the two checks on the secondary text below, this means primary must
            // lie strictly above textContrast: text that just reached the floor would leave no
            // room for a dimmer one that still passes.
            EXPECT_GE(primary, UiColors::textContrast);
            EXPECT_GE(secondary, UiColors::textContrast);
            EXPECT_GE(tertiary, UiColors::secondaryContrast);
            // Still a step down from the text, and the tertiary one further.
            EXPECT_LT(secondary, primary);
            // Equality is allowed, so the two steps may share a colour where a surface has little
            // contrast to spare.
            EXPECT_LE(tertiary, secondary);
            // Never the placeholder role, which these palettes leave at Qt's light default.
            EXPECT_NE(UiColors::secondaryText(on), palette.color(QPalette::PlaceholderText));
            const auto accent = UiColors::accent(palette, on, UiColors::Ink::symbol);
            EXPECT_GE(UiColors::contrastRatio(accent, on.background), UiColors::secondaryContrast);
            EXPECT_GE(UiColors::contrastRatio(UiColors::accent(palette, on, UiColors::Ink::text), on.background),
                      UiColors::textContrast);
            for (const auto& hue : hues) {
                SCOPED_TRACE(hue.name);
                // The ink kind selects the floor: a symbol has to reach secondaryContrast, a text
                // the higher textContrast.
                const auto symbol = UiColors::readable(hue.hue, on, UiColors::Ink::symbol);
                const auto text = UiColors::readable(hue.hue, on, UiColors::Ink::text);
                EXPECT_GE(UiColors::contrastRatio(symbol, on.background), UiColors::secondaryContrast);
                EXPECT_GE(UiColors::contrastRatio(text, on.background), UiColors::textContrast);
            }
        }
        // Field placeholders are mended the same way.
        const auto mended = ReadablePlaceholders::mended(palette);
        // Measured against Base of the palette as given, not of the mended copy, so a changed Base
        // could not help the placeholder pass.
        EXPECT_GE(UiColors::contrastRatio(mended.color(QPalette::PlaceholderText), palette.color(QPalette::Base)),
                  UiColors::secondaryContrast)
            << name.toStdString();
    }
}

TEST(DesktopPalettes, AColourThatStandsOutIsLeftAsItIsAndOneThatDoesNotMovesTowardTheText)
{
    const Surface light{QColor(0xff, 0xff, 0xff), QColor(0, 0, 0)};
    const Surface dark{QColor(0x14, 0x16, 0x18), QColor(0xfc, 0xfc, 0xfc)};
    // This near-black has a ratio of about 16.3:1 on white, far above the floor, so it must come
    // back unchanged.
    EXPECT_EQ(UiColors::readable(QColor(0x20, 0x20, 0x20), light, UiColors::Ink::text), QColor(0x20, 0x20, 0x20));
    const auto onLight = UiColors::readable(UiColors::orange(), light, UiColors::Ink::text);
    const auto onDark = UiColors::readable(UiColors::red(), dark, UiColors::Ink::text);
    // The text colour is black on the light surface and nearly white on the dark one, so moving
    // toward it darkens the first hue and lightens the second.
    EXPECT_LT(onLight.lightness(), UiColors::orange().lightness());
    EXPECT_GT(onDark.lightness(), UiColors::red().lightness());
    // Only as far as it takes.
    EXPECT_LT(UiColors::contrastRatio(onLight, light.background), UiColors::textContrast + 0.2);
    // A palette whose own text falls short gets its text, never less.
    const Surface poor{QColor(0x3d, 0xae, 0xe9), QColor(0xfc, 0xfc, 0xfc)};
    // The text here has a ratio of about 2.4:1 on its background. No step down from it could be
    // readable, so the text colour itself is returned.
    EXPECT_EQ(UiColors::secondaryText(poor), poor.text);
    // Follows from the WCAG formula: (1.0 + 0.05) / (0.0 + 0.05) = 21, the largest ratio it can
    // give.
    EXPECT_DOUBLE_EQ(UiColors::contrastRatio(Qt::black, Qt::white), 21.0);
}

// Every text and symbol the window and its sheets draw, judged against what
// lies under it, in every palette of the table. Primary texts (the palette's
// own text colours) need 4.5:1, everything else 3:1; on the selection no
// colour may fall below the palette's own selected text. Disabled controls
// are exempt, as WCAG has them.
class DesktopPalettesWindowTest : public test::WorkspaceWindowTest {
protected:
    // Returns the texts drawn, so a test can see that what it judged was there.
    QStringList expectReadable(QWidget& widget, const DesktopPalette& desktop, const QString& where)
    {
        const auto& palette = desktop.palette;
        const auto inks = test::recordInks(widget);
        // An empty record would let the loop below pass without judging anything. This is EXPECT
        // because GoogleTest's fatal assertions need a function returning void.
        EXPECT_FALSE(inks.empty()) << where.toStdString();
        QStringList texts;
        const auto selection = palette.color(QPalette::Highlight);
        const double selectionContrast = UiColors::contrastRatio(palette.color(QPalette::HighlightedText), selection);
        for (const auto& ink : inks) {
            // Skipped inks also stay out of the returned list, so a text the caller looks for must
            // be drawn at least once in a colour that is not a disabled one.
            if (isDisabledColor(ink.color, palette)) {
                continue;
            }
            const bool primary = isTextRole(ink.color, palette);
            // Both conditions are needed: a symbol in a primary text colour, or a text in a
            // secondary one, gets the lower floor.
            double required = primary && ink.kind == test::DrawnInk::Kind::text ? UiColors::textContrast
                                                                                : UiColors::secondaryContrast;
            // A background within 1.25:1 of the highlight colour counts as selection, so slightly
            // different shades qualify too. If the selected text has 2.43:1, the floor becomes
            // 2.38; if it has 3.9:1, a primary text needs 3.85 while the 3:1 floor stays, since
            // the smaller value is taken.
            if (UiColors::contrastRatio(ink.background, selection) < 1.25) {
                required = std::min(required, selectionContrast - 0.05);
            }
            // Added before the verdict, so a contrast failure is not reported a second time as a
            // missing text.
            texts << ink.text;
            const double ratio = UiColors::contrastRatio(ink.color, ink.background);
            EXPECT_GE(ratio, required) << desktop.name.toStdString() << ", " << where.toStdString() << ": \""
                                       << ink.text.left(40).toStdString() << "\" in "
                                       << describe(ink.color).toStdString() << " on "
                                       << describe(ink.background).toStdString() << " at " << ink.at.x() << ","
                                       << ink.at.y();
        }
        return texts;
    }

    void showEveryKindOfRow();
    void expectWindowAndSheetsReadable(const DesktopPalette& desktop);

    // Decides by colour value, over the active and inactive groups, so the answer does not depend
    // on whether the window has focus. rgb() reports an opaque alpha, so transparency plays no
    // part in the match.
    static bool isTextRole(const QColor& color, const QPalette& palette)
    {
        for (const auto group : {QPalette::Active, QPalette::Inactive}) {
            for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                    QPalette::HighlightedText, QPalette::ToolTipText, QPalette::BrightText}) {
                if (palette.color(group, role).rgb() == color.rgb()) {
                    return true;
                }
            }
        }
        return false;
    }

    static bool isDisabledColor(const QColor& color, const QPalette& palette)
    {
        for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            if (palette.color(QPalette::Disabled, role).rgb() == color.rgb()) {
                return true;
            }
        }
        return false;
    }
};

// Below the root (the parent row and its caption), a selected row, a
// finished and a failed transfer, and a pane showing an error.
void DesktopPalettesWindowTest::showEveryKindOfRow()
{
    start();
    window().resize(1280, 800);
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    // Showing the window starts both loads, and the item lookups below need the finished listings.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !appState().leftPane().isLoading() && !appState().rightPane().isLoading(); }, 5000));
    // Opens the first entry on the left, which brings up the parent row that the check on item 0
    // confirms.
    QCoro::waitFor(appState().navigate(PaneSide::left, appState().leftPane().displayItemAt(0).path()));
    auto* table = test::namedChild<FileTableView>(*test::filePaneOf(window(), PaneSide::left), "fileTable");
    ASSERT_GT(table->model()->rowCount(), 1);
    ASSERT_TRUE(appState().leftPane().displayItemAt(0).isParentDirectory());
    // Row 0 is the parent row, so this selects an ordinary entry.
    table->selectRow(1);
    const auto& file = appState().rightPane().displayItemAt(appState().rightPane().displayItemCount() - 1);
    ASSERT_FALSE(file.isDirectory());
    appState().transferItem(file, PaneSide::right, PaneSide::left);
    // A made-up item for the failed row. The wait below accepts either final status for both
    // transfers; the later search for the texts Completed and Failed tells them apart.
    appState().transferItem(
        StorageItem(std::nullopt, "gone.txt", "/gone.txt", false, false, 3, std::nullopt, std::nullopt, std::nullopt),
        PaneSide::right, PaneSide::left);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto& transfers = appState().transfers();
            return transfers.size() == 2 && std::all_of(transfers.begin(), transfers.end(), [](const auto& transfer) {
                       return transfer.status == TransferStatus::completed || transfer.status == TransferStatus::failed;
                   });
        },
        5000));
    // This exact sentence is looked up again in expectWindowAndSheetsReadable(), so the two must
    // change together.
    appState().rightPane().setErrorMessage("The server could not be reached.");
}

// Judges the window first, then opens, judges and closes the sheets one after another. It relies
// on showEveryKindOfRow() having run, because the required texts come from the rows made there.
void DesktopPalettesWindowTest::expectWindowAndSheetsReadable(const DesktopPalette& desktop)
{
    const auto texts = expectReadable(window(), desktop, QStringLiteral("window"));
    // The secondary texts the desktop themes hid are among those judged.
    for (const auto& text : {uiText("sidebar.bookmarks"), uiText("Quick Actions"), uiText("Parent Directory"),
                             uiText("pane.filter_placeholder"), QStringLiteral("Completed"), QStringLiteral("Failed"),
                             QStringLiteral("The server could not be reached."), QStringLiteral("symbol")}) {
        EXPECT_TRUE(texts.contains(text)) << desktop.name.toStdString() << ": " << text.toStdString();
    }
    const struct {
        const char* name;
        std::function<void()> open;
    } sheets[] = {
        {"bookmark editor", [&] { window().openBookmarkEditor(std::nullopt); }},
        {"folder sync", [&] { window().setShowingSyncSheet(true); }},
        {"chest", [&] { window().setShowingChestSheet(true); }},
        {"more tools", [&] { appState().setShowMoreTools(true); }},
        {"privacy", [&] { window().setShowingPrivacyPolicy(true); }},
        {"presigned link",
         [&] {
             window().setPresignTarget(PresignRequest{StorageItem("report", "report.pdf", "/report.pdf", false, false,
                                                                  10, std::nullopt, std::nullopt, std::nullopt),
                                                      PaneSide::left});
         }},
    };
    for (const auto& sheet : sheets) {
        sheet.open();
        auto* dialog = window().presentedSheet();
        ASSERT_NE(dialog, nullptr) << sheet.name;
        // Gives the new sheet time to be laid out and painted before its inks are recorded.
        QTest::qWait(50);
        expectReadable(*dialog, desktop, QString::fromUtf8(sheet.name));
        dialog->reject();
        // The sheet must be gone before the next one is requested, or presentedSheet() could still
        // return this dialog.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window().presentedSheet() == nullptr; }, 2000));
    }
}

TEST_F(DesktopPalettesWindowTest, EveryTextAndSymbolOfTheWindowAndItsSheetsStandsOutFromItsBackground)
{
    // Created before the first palette change and destroyed when the test body ends, also when an
    // assertion leaves it early.
    ApplicationPalette palettes;
    showEveryKindOfRow();
    for (const auto& desktop : desktopPalettes()) {
        palettes.set(desktop.palette);
        expectWindowAndSheetsReadable(desktop);
    }
}

// The palette the platform gives, as a user's desktop sets it: under
// tests/ui/breeze_dark_under_xvfb.sh that is Breeze Dark read by Qt's KDE
// theme from kdeglobals, on a real X display, and the script names the
// window colour the theme must have produced.
TEST_F(DesktopPalettesWindowTest, TheRunningDesktopsOwnPaletteToo)
{
    // When the variable is unset or empty, the check is skipped and whatever palette is active
    // gets judged. A value has to be written as QColor::name() gives it, in the form #rrggbb with
    // lower-case digits.
    const auto expectedWindow = qEnvironmentVariable("QM_EXPECTED_WINDOW_COLOR");
    if (!expectedWindow.isEmpty()) {
        ASSERT_EQ(QApplication::palette().color(QPalette::Window).name(), expectedWindow)
            << "the desktop's theme did not apply";
    }
    showEveryKindOfRow();
    // No guard is needed, since this test reads the application's palette without setting it.
    expectWindowAndSheetsReadable(
        {QStringLiteral("%1 desktop").arg(QGuiApplication::platformName()), QApplication::palette()});
}

} // namespace
} // namespace quillmark
