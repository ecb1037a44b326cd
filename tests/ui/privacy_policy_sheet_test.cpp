/*
 * Checks the privacy statement twice: as a bare sheet, for its words and its scrolling, and
 * through the app's window, for how it opens and goes away. The first test measures the same
 * widgets before and after scrolling, so layout has to be settled by processing events before each
 * reading. The second drives the menu action and follows the sheet until it is destroyed.
 */
#include "sheets/privacy_policy_sheet.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "support/qt/quiet_launch.hpp"
#include "support/qt/temporary_settings.hpp"
#include "support/ui/named_child.hpp"
#include "support/ui/screen_texts.hpp"
#include "support/ui/screenshots.hpp"
#include "support/ui/scripted_file_dialogs.hpp"
#include "support/untouchable_keychain.hpp"
#include "window/dual_pane_workspace_view.hpp"
#include "window/quillmark_app.hpp"
#include "widgets/ui_text.hpp"
#include "workspace/anonymous_telemetry.hpp"
#include "workspace/update_checker.hpp"

namespace quillmark {
namespace {

TEST(PrivacyPolicy, TheStatementScrollsBetweenAFixedTitleRowAndCloseButton)
{
    PrivacyPolicySheet sheet;
    sheet.show();
    // Lets the show and layout events run; sizes and scroll ranges read before that need not be
    // final.
    QApplication::processEvents();
    EXPECT_EQ(sheet.size(), QSize(PrivacyPolicySheet::sheetWidth, PrivacyPolicySheet::sheetHeight));

    // The three paragraphs are the catalogue's words, in their order.
    const auto paragraphs = test::namedChild<QScrollArea>(sheet, "statementArea")->widget()->findChildren<QLabel*>();
    // Fatal, because the loop below indexes three paragraphs.
    ASSERT_EQ(paragraphs.size(), 3);
    const char* keys[] = {"privacy.body_local", "privacy.body_zero_data", "privacy.body_iap"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(paragraphs[i]->text(), uiText(keys[i]));
        // A lookup that found nothing and gave back its key would make both sides of the previous
        // check equal; this one catches that.
        EXPECT_NE(paragraphs[i]->text(), QString::fromLatin1(keys[i]));
    }
    EXPECT_TRUE(test::untranslatedTexts(&sheet).isEmpty()) << test::untranslatedTexts(&sheet).join("\n").toStdString();
    test::grabInBothPalettes(&sheet, "privacy-top");

    auto* bar = test::namedChild<QScrollArea>(sheet, "statementArea")->verticalScrollBar();
    // A precondition for the rest: with a range of 0 the scroll below would move nothing and the
    // fixed-title checks would prove nothing.
    ASSERT_GT(bar->maximum(), 0) << "the statement fits; nothing to scroll";
    const auto title = test::namedChild<QWidget>(sheet, "titleRow")->geometry();
    const auto close = test::namedChild<QPushButton>(sheet, "closeButton")->geometry();
    const auto lastParagraph = paragraphs.back();
    const auto viewport = test::namedChild<QScrollArea>(sheet, "statementArea")->viewport();
    // Maps the paragraph's lower edge into the viewport. With 500 pixels of content in a viewport
    // of 300, an edge at 490 lies below the view; the scroll maximum is 200, which brings it to
    // 290 and into view.
    EXPECT_GT(lastParagraph->mapTo(viewport, QPoint(0, lastParagraph->height())).y(), viewport->height());

    bar->setValue(bar->maximum());
    QApplication::processEvents();
    EXPECT_EQ(test::namedChild<QWidget>(sheet, "titleRow")->geometry(), title);
    EXPECT_EQ(test::namedChild<QPushButton>(sheet, "closeButton")->geometry(), close);
    // Scrolled to the end, the last paragraph's end is in view.
    EXPECT_LE(lastParagraph->mapTo(viewport, QPoint(0, lastParagraph->height())).y(), viewport->height());
    test::grabInBothPalettes(&sheet, "privacy-scrolled");
}

TEST(PrivacyPolicy, TheHelpMenuOpensItAndCloseOrEscapeCloseIt)
{
    test::TemporarySettings defaults;
    test::quietLaunch(defaults.settings());
    test::UntouchableKeychain keychain;
    test::ScriptedFileDialogs dialogs;
    QuillmarkApp app(defaults.settings(), keychain, &dialogs);
    auto& window = app.window();
    // The first round closes with the button and the second with Escape, on the same window, so
    // the second also shows that the sheet can be opened again.
    for (const bool escape : {false, true}) {
        test::namedChild<QAction>(window, "privacyStatementAction")->trigger();
        auto* sheet = qobject_cast<PrivacyPolicySheet*>(window.presentedSheet());
        ASSERT_NE(sheet, nullptr);
        // Turns null when the sheet is destroyed, which a raw pointer couldn't show. The wait
        // below thus asks for deletion, not merely for a hidden sheet.
        QPointer<PrivacyPolicySheet> watched(sheet);
        if (escape) {
            QTest::keyClick(sheet, Qt::Key_Escape);
        } else {
            QTest::mouseClick(test::namedChild<QPushButton>(*sheet, "closeButton"), Qt::LeftButton);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }, 5000));
        EXPECT_FALSE(window.showingPrivacyPolicy());
    }
}

} // namespace
} // namespace quillmark
