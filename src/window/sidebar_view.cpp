/*
 * Builds the sidebar as one scrolling column and routes its clicks and keys. The constructor
 * stacks the pane switch, the bookmark list and the quick actions, then sizes the list and tints
 * the icons, which needs all three in place. Opening a bookmark by click or key reads the pane
 * from targetSide at that moment and goes to AppState, while mounting, importing and editing leave
 * as signals. A click on the pane switch emits a request, and showTargetSide puts a choice into
 * the control. Bookmark menus act on copies taken when they are built, not on list rows.
 */
#include "window/sidebar_view.hpp"

#include <QAction>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgets/apply_segment_colors.hpp"
#include "widgets/focus_ring.hpp"
#include "widgets/focusable_tool_button.hpp"
#include "widgets/follow_palette.hpp"
#include "widgets/row_keys.hpp"
#include "widgets/symbol_icons.hpp"
#include "widgets/tinted_label.hpp"
#include "widgets/ui_colors.hpp"
#include "widgets/ui_fonts.hpp"
#include "widgets/ui_text.hpp"
#include "window/bookmark_list_model.hpp"
#include "window/bookmark_row_delegate.hpp"
#include "workspace/app_state.hpp"

namespace quillmark {

namespace {

// Used for the content margins and again for a header's left indent, so a header's text starts 8 +
// 8 = 16 pixels from the content's edge.
constexpr int sectionInset = 8;
constexpr int quickActionIconSize = 16;

// The title and help go through uiText when the button is built; the symbol is stored on the
// button, because its icon is tinted later and again.
struct QuickActionRow {
    SidebarView::QuickAction action;
    const char* objectName;
    const char* symbol;
    const char* title;
    const char* help;
};

// The buttons appear from top to bottom in this order. A new entry also needs a case in
// runQuickAction, or its click does nothing.
constexpr QuickActionRow quickActionRows[] = {
    {SidebarView::QuickAction::addConnection, "addConnectionButton", "plus", "sidebar.add_connection",
     "Add a new remote storage bookmark"},
    {SidebarView::QuickAction::mountLocalFolder, "mountLocalFolderButton", "folder.badge.plus", "Mount Local Folder…",
     "Mount a local macOS folder in the target pane"},
    {SidebarView::QuickAction::importSSHConfig, "importSSHConfigButton", "terminal", "sidebar.import_ssh",
     "Import SFTP host entries from ~/.ssh/config"},
    {SidebarView::QuickAction::moreTools, "moreToolsButton", "sparkles.rectangle.stack.fill", "More Free Mac Tools…",
     "Explore sibling privacy-first Mac tools from Larkspine"},
};

// A segment of the "Open in" control. The chosen one is filled with the
// accent colour, where the style's own focus frame (drawn in that colour)
// would vanish; the ring is drawn here on both.
class OpenInSegment : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    // The button paints itself first, so the ring lies on top of its fill. The ring's rectangle is
    // inset by 3 pixels on each side: an 80 by 24 segment gets one of 74 by 18.
    void paintEvent(QPaintEvent* event) override
    {
        QPushButton::paintEvent(event);
        if (hasFocus()) {
            QPainter painter(this);
            const auto color = isChecked() ? FocusRing::colorOnAccent(palette()) : FocusRing::color(palette());
            FocusRing::paint(&painter, rect().adjusted(3, 3, -3, -3), color, 3.0);
        }
    }
};

} // namespace

SidebarView::SidebarView(const WorkspaceEnvironment& environment, QWidget* parent)
    : QWidget(parent), m_appState(environment.appState)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, so rows and buttons stretch with the column; this
    // also goes with the horizontal scroll bar being off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes to the controls inside; the area scrolls to the focused one.
    scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(scroll);

    auto* content = new QWidget(scroll);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(sectionInset, sectionInset, sectionInset, sectionInset);
    layout->setSpacing(4);

    // Section 1: the pane that sidebar actions open into.
    layout->addWidget(makeOpenInControl(content));
    layout->addSpacing(8);

    // Section 2: the bookmarks, in the workspace's order.
    layout->addWidget(makeSectionHeader(uiText("sidebar.bookmarks"), content));
    // A view owns neither its model nor its delegate, so each gets a parent here that deletes it.
    m_model = new BookmarkListModel(m_appState, this);
    m_bookmarks = new QListView(content);
    m_bookmarks->setObjectName(QStringLiteral("sidebarBookmarks"));
    m_bookmarks->setModel(m_model);
    m_bookmarks->setItemDelegate(new BookmarkRowDelegate(m_bookmarks));
    m_bookmarks->setUniformItemSizes(true);
    // Without selection the list still has a current index, and that is what the key handling in
    // eventFilter works on.
    m_bookmarks->setSelectionMode(QAbstractItemView::NoSelection);
    m_bookmarks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_bookmarks->setFrameShape(QFrame::NoFrame);
    m_bookmarks->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_bookmarks->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_bookmarks->viewport()->setAutoFillBackground(false);
    m_bookmarks->setContextMenuPolicy(Qt::CustomContextMenu);
    // The pane is looked up at the time of the click, so a later change of the switch counts
    // without connecting again.
    connect(m_bookmarks, &QListView::clicked, this,
            [this](const QModelIndex& index) { openBookmark(index, targetSide()); });
    connect(m_bookmarks, &QListView::customContextMenuRequested, this, &SidebarView::showBookmarkMenu);
    m_bookmarks->installEventFilter(this);
    // Connected after setModel, so the view has handled the reset itself before the list's height
    // is measured again.
    connect(m_model, &QAbstractItemModel::modelReset, this, &SidebarView::fitBookmarkList);
    layout->addWidget(m_bookmarks);
    layout->addSpacing(8);

    // Section 3: the quick actions.
    layout->addWidget(makeSectionHeader(uiText("Quick Actions"), content));
    for (const auto& row : quickActionRows) {
        auto* button = makeQuickAction(row.action, row.symbol, row.title, row.help, content);
        button->setObjectName(QString::fromLatin1(row.objectName));
        layout->addWidget(button);
    }
    // Takes up the spare height, so the sections stay together at the top of a tall window.
    layout->addStretch(1);
    scroll->setWidget(content);

    // The height needs the model and the delegate set above; the tinting needs the button group
    // and the filled list of quick actions.
    fitBookmarkList();
    updateColors();
    followPalette(*this, [this] { updateColors(); });
}

QWidget* SidebarView::makeOpenInControl(QWidget* parent)
{
    auto* control = new QWidget(parent);
    control->setToolTip(uiText("Choose which pane opens selected sidebar bookmarks"));
    auto* row = new QHBoxLayout(control);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(0);
    auto* label = new QLabel(uiText("Open in"), control);
    row->addWidget(label);
    row->addSpacing(8);
    // Each segment's id in the group is its PaneSide value, which lets targetSide, showTargetSide
    // and the click handler convert between the two with a cast.
    m_openIn = new QButtonGroup(this);
    m_openIn->setExclusive(true);
    for (const auto side : {PaneSide::left, PaneSide::right}) {
        auto* segment = new OpenInSegment(uiText(side == PaneSide::left ? "pane.left" : "pane.right"), control);
        segment->setObjectName(side == PaneSide::left ? QStringLiteral("openInLeft") : QStringLiteral("openInRight"));
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        segment->setToolTip(control->toolTip());
        // One segment is checked from the start, so the control shows a pane before the window has
        // called showTargetSide.
        segment->setChecked(side == PaneSide::left);
        m_openIn->addButton(segment, static_cast<int>(side));
        row->addWidget(segment, 1);
    }
    // idClicked answers clicks, not setChecked, so showTargetSide can set the control without
    // sending the request back to the window.
    connect(m_openIn, &QButtonGroup::idClicked, this,
            [this](int side) { emit openInSideRequested(static_cast<PaneSide>(side)); });
    return control;
}

PaneSide SidebarView::targetSide() const
{
    // Any id but the right pane's counts as left, including the -1 that the group gives when
    // nothing is checked.
    return m_openIn->checkedId() == static_cast<int>(PaneSide::right) ? PaneSide::right : PaneSide::left;
}

void SidebarView::showTargetSide(PaneSide side)
{
    // The group is exclusive, so checking this segment unchecks the other. The segment colours
    // depend on which one is checked and are applied again after it.
    m_openIn->button(static_cast<int>(side))->setChecked(true);
    updateColors();
}

QLabel* SidebarView::makeSectionHeader(const QString& text, QWidget* parent)
{
    auto* header = new TintedLabel(TintedLabel::Tint::secondary, text, parent);
    header->setFont(UiFonts::caption(QFont::DemiBold));
    header->setContentsMargins(sectionInset, 0, 0, 0);
    return header;
}

QToolButton* SidebarView::makeQuickAction(QuickAction action, const char* symbol, const char* title, const char* help,
                                          QWidget* parent)
{
    auto* button = new FocusableToolButton(parent);
    button->setText(uiText(title));
    button->setToolTip(uiText(help));
    // updateColors reads the symbol back from this property whenever it makes the icon; no icon is
    // set here.
    button->setProperty("symbol", QString::fromLatin1(symbol));
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(quickActionIconSize, quickActionIconSize));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The action is captured by value, since the connection outlives this call.
    connect(button, &QToolButton::clicked, this, [this, action] { runQuickAction(action); });
    // Buttons in this list get their icons from updateColors; one left out would stay without an
    // icon.
    m_quickActions.append(button);
    return button;
}

// Carries out a quick action at the time of the click. An absent bookmark asks for a new one,
// mounting names the pane chosen now, and the tools panel is switched on in AppState directly,
// without a signal.
void SidebarView::runQuickAction(QuickAction action)
{
    switch (action) {
    case QuickAction::addConnection:
        emit editBookmarkRequested(std::nullopt);
        break;
    case QuickAction::mountLocalFolder:
        emit mountFolderRequested(targetSide());
        break;
    case QuickAction::importSSHConfig:
        emit importSSHConfigRequested();
        break;
    case QuickAction::moreTools:
        m_appState.setShowMoreTools(true);
        break;
    }
}

void SidebarView::openBookmark(const QModelIndex& index, PaneSide side)
{
    // An index that yields no bookmark is ignored.
    if (const auto bookmark = m_model->bookmark(index)) {
        // The load runs on by itself; the pane shows its outcome.
        m_appState.selectBookmark(bookmark->id, side);
    }
}

// Handles the list's keys before the list does. Returning true keeps an event from the list;
// returning false lets it through, so arrow keys still move the current row.
bool SidebarView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_bookmarks) {
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        // The menu key also arrives as a key press, which opens the current
        // row's menu; the platform's copy points at the mouse, not the row.
        return true;
    }
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    const auto current = m_bookmarks->currentIndex();
    if (!current.isValid()) {
        return false;
    }
    if (RowKeys::pressesButton(*key)) {
        // Return or Space does what a click on the row does.
        openBookmark(current, targetSide());
        return true;
    }
    if (RowKeys::opensMenu(*key)) {
        auto* menu = makeBookmarkMenu(current, this);
        // popup returns at once, so the menu has to delete itself on closing; otherwise each key
        // press would leave one more child on the sidebar.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        const auto row = m_bookmarks->visualRect(current);
        // visualRect is in viewport coordinates, so the viewport does the mapping. The menu opens
        // at the row's lower left corner, wherever the mouse is.
        menu->popup(m_bookmarks->viewport()->mapToGlobal(row.bottomLeft()));
        return true;
    }
    return false;
}

QMenu* SidebarView::makeBookmarkMenu(const QModelIndex& index, QWidget* parent)
{
    const auto bookmark = m_model->bookmark(index);
    if (!bookmark) {
        return nullptr;
    }
    auto* menu = new QMenu(parent);
    // The handlers hold the id or a copy of the bookmark, not the index, so a list that changes
    // while the menu is open cannot turn the action onto another row.
    const auto id = bookmark->id;
    connect(menu->addAction(uiText("Open in Left Pane")), &QAction::triggered, this,
            [this, id] { m_appState.selectBookmark(id, PaneSide::left); });
    connect(menu->addAction(uiText("Open in Right Pane")), &QAction::triggered, this,
            [this, id] { m_appState.selectBookmark(id, PaneSide::right); });
    menu->addSeparator();
    // Editing and deleting pass on the bookmark as it was when the menu was built.
    connect(menu->addAction(uiText("Edit Bookmark…")), &QAction::triggered, this,
            [this, bookmark] { emit editBookmarkRequested(*bookmark); });
    // Destructive: the red trash marks it, as the desktop marks such items.
    auto* remove = menu->addAction(SymbolIcons::tinted("trash", UiColors::red()), uiText("Delete Bookmark"));
    connect(remove, &QAction::triggered, this, [this, bookmark] { m_appState.deleteBookmark(*bookmark); });
    return menu;
}

void SidebarView::showBookmarkMenu(const QPoint& position)
{
    // A click below the last row gives an invalid index; a null menu means there is nothing to
    // show.
    auto* menu = makeBookmarkMenu(m_bookmarks->indexAt(position), this);
    if (menu == nullptr) {
        return;
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_bookmarks->viewport()->mapToGlobal(position));
}

void SidebarView::fitBookmarkList()
{
    // The whole sidebar scrolls; the list itself shows every row.
    const int rows = m_model->rowCount();
    // One row's height stands for all, as the list declares uniform sizes. Five rows of 40 pixels
    // make the list 200 high; with no rows there is nothing to measure and the height is 0.
    const int rowHeight = rows > 0 ? m_bookmarks->sizeHintForRow(0) : 0;
    m_bookmarks->setFixedHeight(rows * rowHeight);
}

void SidebarView::updateColors()
{
    const auto palette = this->palette();
    // The accent is picked against the sidebar's own background, so both come from the same
    // palette.
    const auto sidebar = Surface::of(palette, QPalette::Window);
    applySegmentColors(*m_openIn, palette);
    for (auto* button : m_quickActions) {
        const auto symbol = button->property("symbol").toString().toStdString();
        button->setIcon(SymbolIcons::tinted(symbol, UiColors::accent(palette, sidebar, UiColors::Ink::symbol),
                                            quickActionIconSize));
    }
}

} // namespace quillmark
