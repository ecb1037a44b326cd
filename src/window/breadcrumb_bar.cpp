/*
 * Builds a pane's path bar and keeps it in step with the pane's state. The pane holds the truth:
 * its signals rebuild the crumbs or refresh the filter field, while typing goes back to it through
 * its setter. Clicks on the crumbs and the up button change nothing here; they leave as signals,
 * and the trail changes when the pane reports new path components. Colours are baked into icons
 * and style sheets, so a palette change has to run the styling steps again.
 */
#include "window/breadcrumb_bar.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include "widgets/focusable_tool_button.hpp"
#include "widgets/follow_palette.hpp"
#include "widgets/symbol_icons.hpp"
#include "widgets/symbol_label.hpp"
#include "widgets/ui_colors.hpp"
#include "widgets/ui_fonts.hpp"
#include "widgets/ui_text.hpp"
#include "workspace/pane_state.hpp"
#include "workspace/utf8_qstring.hpp"

namespace quillmark {

namespace {

// The bar lies on the pane's background.
QColor tertiaryOnBase(const QPalette& palette)
{
    return UiColors::tertiaryText(Surface::of(palette, QPalette::Base));
}

} // namespace

BreadcrumbBar::BreadcrumbBar(PaneState& pane, QWidget* parent) : QWidget(parent), m_pane(pane)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(6);

    m_upButton = new FocusableToolButton(this);
    m_upButton->setObjectName(QStringLiteral("upButton"));
    m_upButton->setToolTip(uiText("Navigate to Parent Folder (⌘↑)"));
    connect(m_upButton, &QToolButton::clicked, this, &BreadcrumbBar::goUpRequested);
    layout->addWidget(m_upButton);

    m_trail = new QScrollArea(this);
    m_trail->setObjectName(QStringLiteral("breadcrumbTrail"));
    m_trail->setFrameShape(QFrame::NoFrame);
    m_trail->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_trail->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content takes the strip's width when it is short and keeps its own minimum when it is
    // longer, which is what leaves something to scroll.
    m_trail->setWidgetResizable(true);
    m_trail->viewport()->setAutoFillBackground(false);
    // Wheel events reach the viewport, not this bar, so they are caught there.
    m_trail->viewport()->installEventFilter(this);
    // Tab goes to the crumbs inside, not to the strip that holds them.
    m_trail->setFocusPolicy(Qt::NoFocus);
    m_trailContent = new QWidget(m_trail);
    m_trailContent->setAutoFillBackground(false);
    auto* trailLayout = new QHBoxLayout(m_trailContent);
    trailLayout->setContentsMargins(0, 0, 0, 0);
    trailLayout->setSpacing(4);
    m_trail->setWidget(m_trailContent);
    layout->addWidget(m_trail, 1);
    layout->addSpacing(8);

    // The filter box: a rounded field on the text background.
    m_filterBox = new QWidget(this);
    m_filterBox->setObjectName(QStringLiteral("filterBox"));
    // Lets the style sheet set in tintSymbols paint this plain widget's background.
    m_filterBox->setAttribute(Qt::WA_StyledBackground);
    auto* boxLayout = new QHBoxLayout(m_filterBox);
    boxLayout->setContentsMargins(6, 2, 6, 2);
    boxLayout->setSpacing(4);
    // The glyph lies on the filter box's background.
    boxLayout->addWidget(new SymbolLabel(
        "magnifyingglass", 14,
        [](const QPalette& palette) { return UiColors::secondaryText(Surface::of(palette, QPalette::Base)); },
        m_filterBox));
    m_filterField = new QLineEdit(m_filterBox);
    m_filterField->setObjectName(QStringLiteral("filterField"));
    m_filterField->setFrame(false);
    m_filterField->setFixedWidth(filterFieldWidth);
    m_filterField->setPlaceholderText(uiText("pane.filter_placeholder"));
    m_filterField->setToolTip(uiText("Filter files and folders in this directory"));
    m_filterField->setClearButtonEnabled(false);
    boxLayout->addWidget(m_filterField);
    layout->addWidget(m_filterBox);

    // textEdited reports the user's typing but not setText, so a text that showFilterText puts in
    // the field is not sent back to the pane.
    connect(m_filterField, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_pane.setFilterText(text.toStdString()); });
    connect(&m_pane, &PaneState::filterTextChanged, this, &BreadcrumbBar::showFilterText);
    connect(&m_pane, &PaneState::pathComponentsChanged, this, &BreadcrumbBar::rebuildTrail);

    // The connections above cover later changes only; these calls show the state the pane already
    // has.
    showFilterText();
    rebuildTrail();
    tintSymbols();
    followPalette(*this, [this] {
        styleCrumbs();
        tintSymbols();
    });
}

void BreadcrumbBar::rebuildTrail()
{
    auto* layout = static_cast<QHBoxLayout*>(m_trailContent->layout());
    // takeAt hands over the layout item but not its widget, so both are deleted. The stretch at
    // the end has no widget, and deleting null does nothing.
    while (auto* child = layout->takeAt(0)) {
        delete child->widget();
        delete child;
    }
    // The buttons listed here were just deleted, so the list must be emptied before anything walks
    // it.
    m_crumbs.clear();
    const auto& components = m_pane.pathComponents();
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i > 0) {
            auto* chevron = new SymbolLabel("chevron.right", 10, tertiaryOnBase, m_trailContent);
            layout->addWidget(chevron);
            // Shown now, so that the trail's height below counts it.
            chevron->show();
        }
        auto* crumb = new FocusableToolButton(m_trailContent);
        crumb->setText(qString(components[i].title));
        crumb->setToolTip(uiText("Navigate to %1").arg(qString(components[i].fullPath)));
        crumb->setCursor(Qt::PointingHandCursor);
        // The path is copied into the handler, so it does not depend on the pane's list, which may
        // have changed by the time of the click.
        connect(crumb, &QToolButton::clicked, this,
                [this, path = components[i].fullPath] { emit navigateRequested(path); });
        layout->addWidget(crumb);
        crumb->show();
        m_crumbs.append(crumb);
    }
    layout->addStretch(1);
    // New crumbs would come last in the Tab order; they go where they are read,
    // after the up button and before the filter.
    QWidget* before = m_upButton;
    // Each call links one pair: for crumbs A, B and C the chain is up button, A, B, C, filter
    // field. With no crumbs, the up button links straight to the filter.
    for (auto* crumb : m_crumbs) {
        setTabOrder(before, crumb);
        before = crumb;
    }
    setTabOrder(before, m_filterField);
    // A lone component has no parent to go up to.
    m_upButton->setEnabled(components.size() >= 2);
    styleCrumbs();
    // Measured after styleCrumbs, since the crumbs' font and padding decide the height.
    m_trail->setFixedHeight(m_trailContent->sizeHint().height());
    // The current folder stays in sight once the new trail is laid out.
    QTimer::singleShot(0, this,
                       [this] { m_trail->horizontalScrollBar()->setValue(m_trail->horizontalScrollBar()->maximum()); });
}

// Works on the buttons in m_crumbs, so it serves both a fresh trail and a palette change. The last
// crumb is the current folder and gets the accent at 14 % opacity behind it; the others stay plain
// with the same padding, so the tint does not alter a crumb's size.
void BreadcrumbBar::styleCrumbs()
{
    auto tint = UiColors::accent(palette());
    tint.setAlphaF(0.14);
    const auto plain = QStringLiteral("QToolButton { border: none; border-radius: 4px; padding: 1px 4px; }");
    const auto current = QStringLiteral("QToolButton { border: none; border-radius: 4px; padding: 1px 4px; "
                                        "background-color: rgba(%1, %2, %3, %4); }")
                             .arg(tint.red())
                             .arg(tint.green())
                             .arg(tint.blue())
                             .arg(tint.alphaF());
    for (int i = 0; i < m_crumbs.size(); ++i) {
        m_crumbs[i]->setFont(UiFonts::monospaced(UiFonts::smaller(font())));
        m_crumbs[i]->setStyleSheet(i + 1 == m_crumbs.size() ? current : plain);
    }
}

void BreadcrumbBar::tintSymbols()
{
    auto up = SymbolIcons::tinted("chevron.up", palette().color(QPalette::ButtonText));
    // An explicit pixmap for the disabled state keeps Qt from deriving its own greyed version of
    // the arrow.
    up.addPixmap(SymbolIcons::tinted("chevron.up", tertiaryOnBase(palette())).pixmap(16, 16), QIcon::Disabled);
    m_upButton->setIcon(up);
    const auto base = palette().color(QPalette::Base);
    // The #filterBox selector limits the rule to the box; without it, the background and the
    // rounding would pass on to the glyph and the field inside.
    m_filterBox->setStyleSheet(
        QStringLiteral("#filterBox { background-color: %1; border-radius: 5px; }").arg(base.name(QColor::HexArgb)));
}

void BreadcrumbBar::showFilterText()
{
    const auto text = qString(m_pane.filterText());
    // While the user types, the pane's signal comes back here with the same text. Setting it again
    // would move the cursor to the end and clear the undo history.
    if (m_filterField->text() != text) {
        m_filterField->setText(text);
    }
}

bool BreadcrumbBar::eventFilter(QObject* watched, QEvent* event)
{
    // With no scroll bar shown, the wheel moves the trail sideways.
    if (watched == m_trail->viewport() && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const auto delta = wheel->angleDelta();
        // Sideways movement wins; a plain wheel has only the vertical one. A usual notch down is
        // -120, so the trail moves 30 pixels to the right.
        const int step = delta.x() != 0 ? delta.x() : delta.y();
        auto* bar = m_trail->horizontalScrollBar();
        bar->setValue(bar->value() - step / 4);
        // Handled here, so the scroll area does not act on the same wheel turn as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quillmark
