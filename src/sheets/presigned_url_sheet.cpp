/*
 * Signs a link to one item for a chosen lifetime and offers it for copying. The first show and
 * each change of lifetime run generate(), which waits for the workspace and keeps either the link
 * or an error. updateView() then derives what is visible from m_generatedURL, m_errorMessage and
 * m_copied. While a newer link is being signed the earlier one stays on screen, but it can't be
 * copied. The link box has no scroll bars, so fitLinkText() keeps it as tall as its text and
 * resizes the sheet with it.
 */
#include "sheets/presigned_url_sheet.hpp"

#include <QAbstractTextDocumentLayout>
#include <QButtonGroup>
#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

#include "widgets/apply_segment_colors.hpp"
#include "widgets/elided_label.hpp"
#include "widgets/follow_palette.hpp"
#include "widgets/plain_button.hpp"
#include "widgets/prominent_button.hpp"
#include "widgets/sheet_layout.hpp"
#include "widgets/symbol_label.hpp"
#include "widgets/tinted_label.hpp"
#include "widgets/ui_colors.hpp"
#include "widgets/ui_fonts.hpp"
#include "widgets/ui_text.hpp"
#include "workspace/app_state.hpp"

namespace quillmark {

namespace {

constexpr int headerIconSize = 28;
constexpr int noticeIconSize = 14;
constexpr int linkPadding = 6;

} // namespace

PresignedURLSheet::PresignedURLSheet(const WorkspaceEnvironment& environment, StorageItem item, PaneSide side,
                                     QWidget* parent)
    : QDialog(parent), m_environment(environment), m_item(std::move(item)), m_side(side)
{
    setWindowTitle(uiText("presign.title"));
    // Comes first, since updateColors() and updateView() use the labels, the segments and the link
    // box without a null check.
    buildLayout();
    updateColors();
    followPalette(*this, [this] { updateColors(); });
    updateView();
}

PresignedURLSheet::~PresignedURLSheet() = default;

void PresignedURLSheet::buildLayout()
{
    auto* column = SheetLayout::column(*this, sheetWidth, 20, 14);

    auto* header = new QHBoxLayout();
    header->setSpacing(10);
    auto* headerIcon = new SymbolLabel(
        "link.badge.plus", headerIconSize,
        [](const QPalette& palette) {
            return UiColors::accent(palette, Surface::of(palette, QPalette::Window), UiColors::Ink::symbol);
        },
        this);
    auto* lines = new QVBoxLayout();
    lines->setSpacing(2);
    auto* title = new QLabel(uiText("presign.title"), this);
    title->setFont(UiFonts::title2(QFont::DemiBold));
    m_pathLabel = new ElidedLabel(Qt::ElideMiddle, this);
    m_pathLabel->setFont(UiFonts::monospaced(UiFonts::caption()));
    m_pathLabel->setFullText(QString::fromStdString(m_item.path()));
    lines->addWidget(title);
    lines->addWidget(m_pathLabel);
    header->addWidget(headerIcon, 0, Qt::AlignTop);
    header->addLayout(lines, 1);
    column->addLayout(header);

    column->addWidget(buildExpiryPicker());
    column->addWidget(buildResultArea());
    column->addWidget(buildBottomRow());
}

QWidget* PresignedURLSheet::buildExpiryPicker()
{
    auto* picker = new QWidget(this);
    auto* row = new QHBoxLayout(picker);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* label = new QLabel(uiText("presign.expiry"), picker);
    row->addWidget(label);
    row->addSpacing(10);
    // One segment per lifetime; the segment's id is its number of seconds.
    m_expiryGroup = new QButtonGroup(picker);
    // Checking one segment unchecks the other, so setExpirySeconds() needs to check only the new
    // one.
    m_expiryGroup->setExclusive(true);
    for (const auto& option : expiryOptions) {
        auto* segment = new QPushButton(uiText(option.label), picker);
        segment->setObjectName(QStringLiteral("expiry%1").arg(option.seconds));
        segment->setCheckable(true);
        // Push buttons in a dialog are auto-default unless told otherwise; without this, Return
        // could press a segment.
        segment->setAutoDefault(false);
        // Checked before the group's signals are connected, so building the picker doesn't start a
        // signing.
        segment->setChecked(option.seconds == m_expirySeconds);
        // Button IDs are int while lifetimes are 64-bit, so each option must fit an int. A
        // lifetime of 3600 seconds would get ID 3600 and the object name "expiry3600".
        m_expiryGroup->addButton(segment, static_cast<int>(option.seconds));
        row->addWidget(segment, 1);
    }
    // idClicked comes only from the user's clicks, not from setChecked(), so setExpirySeconds()
    // can check a segment without calling itself again.
    connect(m_expiryGroup, &QButtonGroup::idClicked, this, [this](int seconds) { setExpirySeconds(seconds); });
    // idToggled also reports changes made in code, and reports the segment that was switched off
    // as well as the one switched on.
    connect(m_expiryGroup, &QButtonGroup::idToggled, this, &PresignedURLSheet::updateSegments);
    label->setBuddy(m_expiryGroup->button(static_cast<int>(m_expirySeconds)));
    return picker;
}

QWidget* PresignedURLSheet::buildResultArea()
{
    auto* area = new QWidget(this);
    auto* stack = new QVBoxLayout(area);
    stack->setContentsMargins(0, 0, 0, 0);

    m_linkBox = new QGroupBox(uiText("AWS SigV4 Presigned URL"), area);
    m_linkBox->setObjectName(QStringLiteral("linkBox"));
    auto* inside = new QVBoxLayout(m_linkBox);
    inside->setContentsMargins(linkPadding, linkPadding, linkPadding, linkPadding);
    m_linkText = new QPlainTextEdit(m_linkBox);
    m_linkText->setObjectName(QStringLiteral("linkText"));
    m_linkText->setReadOnly(true);
    m_linkText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_linkText->setFont(UiFonts::monospaced(UiFonts::caption()));
    // A link has no spaces: it wraps at any character, across the box's width.
    m_linkText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_linkText->setWordWrapMode(QTextOption::WrapAnywhere);
    // Scroll bars aren't needed because fitLinkText() makes the field as tall as its content; one
    // that appeared would also narrow the text and change its wrapping.
    m_linkText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_linkText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_linkText->setFrameShape(QFrame::NoFrame);
    // Lets the group box's background show through behind the link.
    m_linkText->viewport()->setAutoFillBackground(false);
    m_linkText->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The number of wrapped lines also changes with the field's width, for example at the first
    // layout, so the height follows the document and not just updateView().
    connect(m_linkText->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &PresignedURLSheet::fitLinkText);
    inside->addWidget(m_linkText);
    stack->addWidget(m_linkBox);

    m_errorLine = new TintedLabel(TintedLabel::Tint::red, {}, area);
    m_errorLine->setObjectName(QStringLiteral("errorLine"));
    m_errorLine->setWordWrap(true);
    m_errorLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stack->addWidget(m_errorLine);

    m_progressArea = new QWidget(area);
    m_progressArea->setObjectName(QStringLiteral("progressArea"));
    auto* progressRow = new QHBoxLayout(m_progressArea);
    progressRow->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QProgressBar(m_progressArea);
    // A range of 0 to 0 makes the bar a busy indicator.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(120);
    progressRow->addWidget(bar);
    progressRow->addWidget(new QLabel(uiText("Signing URL…"), m_progressArea));
    progressRow->addStretch();
    stack->addWidget(m_progressArea);
    return area;
}

QWidget* PresignedURLSheet::buildBottomRow()
{
    auto* bottom = new QWidget(this);
    auto* row = new QHBoxLayout(bottom);
    row->setContentsMargins(0, 0, 0, 0);

    // The icon and its text share one widget, so updateView() can show or hide them together.
    m_copiedNotice = new QWidget(bottom);
    m_copiedNotice->setObjectName(QStringLiteral("copiedNotice"));
    auto* notice = new QHBoxLayout(m_copiedNotice);
    notice->setContentsMargins(0, 0, 0, 0);
    notice->setSpacing(4);
    notice->addWidget(new SymbolLabel(
        "checkmark.circle.fill", noticeIconSize,
        [](const QPalette& palette) {
            return UiColors::readable(UiColors::green(), Surface::of(palette, QPalette::Window), UiColors::Ink::symbol);
        },
        m_copiedNotice));
    auto* copiedLabel = new TintedLabel(TintedLabel::Tint::green, uiText("presign.copied"), m_copiedNotice);
    copiedLabel->setFont(UiFonts::caption());
    notice->addWidget(copiedLabel);
    row->addWidget(m_copiedNotice);
    row->addStretch();

    m_closeButton = plainButton(uiText("Close"), bottom);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);
    m_copyButton = new ProminentButton(uiText("presign.copy"), bottom);
    m_copyButton->setObjectName(QStringLiteral("copyButton"));
    m_copyButton->setToolTip(uiText("Copy the AWS SigV4 presigned URL to the clipboard"));
    connect(m_copyButton, &QPushButton::clicked, this, &PresignedURLSheet::copyLink);
    row->addWidget(m_closeButton);
    row->addWidget(m_copyButton);
    return bottom;
}

void PresignedURLSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show signs a link; later show events keep the one already there.
    if (!m_shownOnce) {
        m_shownOnce = true;
        generate();
    }
}

// Serves both clicks and calls from code. A click has already checked its segment, so only a call
// from code changes the buttons here.
void PresignedURLSheet::setExpirySeconds(std::int64_t seconds)
{
    if (auto* segment = m_expiryGroup->button(static_cast<int>(seconds)); segment != nullptr && !segment->isChecked()) {
        segment->setChecked(true);
    }
    // Clicking the segment already chosen ends here, so the link and the copied notice stay as
    // they are.
    if (seconds == m_expirySeconds) {
        return;
    }
    m_expirySeconds = seconds;
    generate();
}

// Signs a link for the current lifetime. Calls may overlap when the lifetime is changed quickly;
// the generation number decides whose result is kept.
QCoro::Task<> PresignedURLSheet::generate()
{
    const auto generation = m_generations.begin();
    // The notice belongs to the link copied before, not to the one about to be signed.
    // m_generatedURL is kept for now, so the link box doesn't vanish during the wait.
    m_copied = false;
    m_errorMessage.reset();
    updateView();

    // The workspace reads the pane's bookmark now and signs with a client made for this call.
    auto outcome = co_await m_generations.finish(
        this, generation, m_environment.appState.generatePresignedURL(m_item, m_side, m_expirySeconds));
    // With an empty outcome the coroutine ends without touching a member.
    if (!outcome) {
        co_return;
    }
    // A generation for a lifetime no longer chosen is dropped.
    if (outcome->isLatest) {
        // m_errorMessage was cleared at the start and an overtaken call doesn't write it, so a new
        // link needs no further reset.
        if (outcome->value) {
            m_generatedURL = qString(*outcome->value);
        } else if (outcome->failure) {
            // The earlier link was signed for another lifetime: it goes, so the error shows.
            m_generatedURL.reset();
            m_errorMessage = std::move(outcome->failure);
        }
    }
    // Runs for a dropped outcome as well, which repaints the same link or progress state.
    updateView();
}

void PresignedURLSheet::copyLink()
{
    // Without a link, neither the clipboard nor the notice changes.
    if (!m_generatedURL) {
        return;
    }
    // Replaces whatever the clipboard held with the link as plain text.
    QGuiApplication::clipboard()->setText(*m_generatedURL, QClipboard::Clipboard);
    // Stays set until the next generate(), so the notice remains visible for as long as this link
    // is the current one.
    m_copied = true;
    updateView();
}

void PresignedURLSheet::updateView()
{
    const bool hasLink = m_generatedURL.has_value();
    // Setting the text again would lose the user's selection and cursor, so it's written only when
    // it differs.
    if (m_linkText->toPlainText() != m_generatedURL.value_or(QString())) {
        m_linkText->setPlainText(m_generatedURL.value_or(QString()));
    }
    m_linkBox->setVisible(hasLink);
    // Exactly one of the three parts is visible: the box if there is a link, the error line if
    // there is only an error, and the progress area if there is neither.
    m_errorLine->setVisible(!hasLink && m_errorMessage.has_value());
    m_errorLine->setText(m_errorMessage.value_or(QString()));
    m_progressArea->setVisible(!hasLink && !m_errorMessage);
    m_copiedNotice->setVisible(m_copied);
    // While a newer link is being signed, the one on screen is for another lifetime.
    m_copyButton->setEnabled(hasLink && !isGenerating());
    // Called even when the text is unchanged, because the parts shown or hidden above also alter
    // the sheet's height.
    fitLinkText();
    emit stateChanged();
}

void PresignedURLSheet::fitLinkText()
{
    // As tall as its wrapped lines, so the whole link shows without scrolling.
    const auto* document = m_linkText->document();
    // The layout of a QPlainTextEdit gives the document's height in lines, not pixels. At least
    // one line is assumed, so an empty field doesn't collapse.
    const int lines = std::max(1, static_cast<int>(document->documentLayout()->documentSize().height()));
    // Four lines at a spacing of 14 with a document margin of 4 and no frame give 4 * 14 + 2 * 4 +
    // 0 = 64 pixels.
    const int height = lines * m_linkText->fontMetrics().lineSpacing() +
                       2 * static_cast<int>(document->documentMargin()) + 2 * m_linkText->frameWidth();
    // A new height can lay the text out again and lead back here through documentSizeChanged; the
    // check stops that once the height fits.
    if (m_linkText->height() != height) {
        m_linkText->setFixedHeight(height);
    }
    adjustSize();
}

void PresignedURLSheet::updateColors()
{
    // An elided text is no TintedLabel.
    UiColors::setTextColor(m_pathLabel, UiColors::secondaryText(Surface::of(palette(), m_pathLabel->backgroundRole())));
    // The segments take their colours from the palette too, so a palette change has to reach them
    // as well as a change of choice.
    updateSegments();
}

void PresignedURLSheet::updateSegments()
{
    applySegmentColors(*m_expiryGroup, palette());
}

} // namespace quillmark
