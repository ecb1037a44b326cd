/*
 * Builds the dialog in its constructor and keeps no logic afterwards: scrolling, wrapping and
 * closing are left to Qt. A column holds the title row, a divider, the scroll area with the
 * paragraphs and a right-aligned close button. The widgets belong to the dialog through their Qt
 * parents, so they are deleted with it.
 */
#include "sheets/privacy_policy_sheet.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "widgets/prominent_button.hpp"
#include "widgets/sheet_layout.hpp"
#include "widgets/symbol_label.hpp"
#include "widgets/tinted_label.hpp"
#include "widgets/ui_colors.hpp"
#include "widgets/ui_fonts.hpp"
#include "widgets/ui_text.hpp"

namespace quillmark {

namespace {

constexpr int padding = 24;

} // namespace

PrivacyPolicySheet::PrivacyPolicySheet(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(uiText("privacy.title"));
    auto* layout = SheetLayout::column(*this, sheetWidth, padding, 16);
    // With the height fixed, a longer translation or a larger font makes the statement scroll
    // instead of growing the sheet.
    setFixedHeight(sheetHeight);

    m_titleRow = new QWidget(this);
    m_titleRow->setObjectName(QStringLiteral("titleRow"));
    auto* titleLayout = new QHBoxLayout(m_titleRow);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(10);
    // The symbol is as tall as a title2 line while the title is set in title3, so it stands a
    // little higher than the text. Its colour is passed as a function of the palette, not as a
    // finished colour.
    titleLayout->addWidget(new SymbolLabel(
        "lock.shield.fill", QFontMetrics(UiFonts::title2()).height(),
        [](const QPalette& palette) {
            return UiColors::accent(palette, Surface::of(palette, QPalette::Window), UiColors::Ink::symbol);
        },
        m_titleRow));
    auto* title = new QLabel(uiText("privacy.title"), m_titleRow);
    title->setFont(UiFonts::weighted(UiFonts::title3(), QFont::Bold));
    titleLayout->addWidget(title);
    titleLayout->addStretch(1);
    layout->addWidget(m_titleRow);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    // Only the statement scrolls; the title row and the button stay in place.
    m_statementArea = new QScrollArea(this);
    m_statementArea->setObjectName(QStringLiteral("statementArea"));
    m_statementArea->setFrameShape(QFrame::NoFrame);
    // The statement takes the viewport's width, which is what makes the labels wrap. With the
    // horizontal bar off, a line that did not wrap would be cut with no way to reach its end.
    m_statementArea->setWidgetResizable(true);
    m_statementArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_statementArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* statement = new QWidget(m_statementArea);
    statement->setAutoFillBackground(false);
    m_statementArea->viewport()->setAutoFillBackground(false);
    auto* paragraphs = new QVBoxLayout(statement);
    // Room between the text and the scroll bar.
    paragraphs->setContentsMargins(0, 0, 8, 0);
    paragraphs->setSpacing(12);
    const std::pair<const char*, TintedLabel::Tint> texts[] = {
        {"privacy.body_local", TintedLabel::Tint::primary},
        {"privacy.body_zero_data", TintedLabel::Tint::secondary},
        {"privacy.body_iap", TintedLabel::Tint::secondary},
    };
    for (const auto& [key, tint] : texts) {
        auto* paragraph = new TintedLabel(tint, uiText(key), statement);
        paragraph->setFont(UiFonts::body());
        paragraph->setWordWrap(true);
        // Otherwise QLabel guesses the format and could read a text that looks like markup as rich
        // text.
        paragraph->setTextFormat(Qt::PlainText);
        paragraph->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        paragraphs->addWidget(paragraph);
    }
    // Takes the height left over by a short statement, so the paragraphs stay at the top instead
    // of spreading apart.
    paragraphs->addStretch(1);
    // The layout has to be on the statement before it is handed over, or the scroll area does not
    // show its contents.
    m_statementArea->setWidget(statement);
    layout->addWidget(m_statementArea, 1);

    auto* bottom = new QHBoxLayout();
    bottom->addStretch(1);
    m_closeButton = new ProminentButton(uiText("privacy.close"), this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    // Escape rejects the dialog too: both close the sheet.
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(m_closeButton);
    layout->addLayout(bottom);
}

} // namespace quillmark
