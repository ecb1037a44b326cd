/*
 * Builds one file pane and keeps it in step with its PaneState. The constructor first creates the
 * header, the breadcrumb bar and the stacked content, then connects them, since the handlers use
 * the widget pointers those steps fill in. A user's gesture ends in an AppState call carrying the
 * pane's side, and the result comes back as a change signal, on which the pane reads the state
 * again and chooses which page to show. Presigning is the exception: it leaves as a signal of the
 * pane. The upload and download dialogs run as coroutines, so the pane may be gone by the time
 * they answer.
 */
#include "window/file_pane_view.hpp"

#include <filesystem>
#include <system_error>

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "widgets/file_dialogs.hpp"
#include "widgets/focusable_tool_button.hpp"
#include "widgets/follow_palette.hpp"
#include "widgets/plain_button.hpp"
#include "widgets/symbol_icons.hpp"
#include "widgets/symbol_label.hpp"
#include "widgets/ui_colors.hpp"
#include "widgets/ui_fonts.hpp"
#include "widgets/ui_text.hpp"
#include "window/breadcrumb_bar.hpp"
#include "window/busy_indicator.hpp"
#include "window/connection_picker.hpp"
#include "window/drop_outline.hpp"
#include "window/file_table_view.hpp"
#include "window/new_folder_dialog.hpp"
#include "workspace/app_state.hpp"
#include "workspace/pane_state.hpp"
#include "workspace/utf8_qstring.hpp"

namespace quillmark {

namespace {

constexpr int pickerMaximumWidth = 260;
constexpr int stateSymbolSize = 32;

// A line one pixel high made from a filled widget. Auto-fill has to be on, as a child widget
// without it shows its parent's background and the Mid role would have no effect.
QWidget* divider(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    line->setBackgroundRole(QPalette::Mid);
    return line;
}

// The button comes back without an icon; tintSymbols sets it, at the end of the constructor and
// again on each palette change.
QToolButton* headerButton(const QString& help, QWidget* parent)
{
    auto* button = new FocusableToolButton(parent);
    button->setToolTip(help);
    return button;
}

constexpr const char* uploadSymbol = "square.and.arrow.up";
constexpr const char* newFolderSymbol = "folder.badge.plus";
constexpr const char* refreshSymbol = "arrow.clockwise";

// A page whose content sits centred in the content area.
QWidget* centredPage(QWidget* parent, QVBoxLayout*& content, int spacing)
{
    // Equal stretches above and below share the spare height, which keeps the content in the
    // middle. The inner layout goes back through the reference for the caller to fill, and it
    // belongs to the page once added to the outer one.
    auto* page = new QWidget(parent);
    auto* outer = new QVBoxLayout(page);
    outer->addStretch(1);
    content = new QVBoxLayout();
    content->setSpacing(spacing);
    outer->addLayout(content);
    outer->addStretch(1);
    return page;
}

// Only regular files on this computer can be uploaded: a link dragged from a
// browser or a remote location of the file manager is not a path on disk,
// and a folder is not a file.
std::optional<std::filesystem::path> uploadableFile(const QUrl& url)
{
    if (!url.isLocalFile()) {
        return std::nullopt;
    }
    std::filesystem::path path = url.toLocalFile().toStdString();
    // With an error code the check does not throw: a missing or unreadable path counts as no
    // regular file and is skipped. Symbolic links are followed, so a link to a regular file
    // passes.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    return path;
}

} // namespace

// The environment is copied into the pane, but AppState is held by reference and has to outlive
// it.
FilePaneView::FilePaneView(const WorkspaceEnvironment& environment, PaneSide side, QWidget* parent)
    : QWidget(parent), m_environment(environment), m_appState(environment.appState), m_side(side)
{
    setObjectName(side == PaneSide::left ? QStringLiteral("leftPane") : QStringLiteral("rightPane"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setAcceptDrops(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(divider(this));
    m_breadcrumbs = new BreadcrumbBar(pane(), this);
    m_breadcrumbs->setObjectName(QStringLiteral("breadcrumbBar"));
    layout->addWidget(m_breadcrumbs);
    layout->addWidget(divider(this));
    layout->addWidget(buildContent(), 1);

    m_newFolderDialog = new NewFolderDialog(this);
    m_newFolderDialog->setObjectName(QStringLiteral("newFolderDialog"));
    m_dropOutline = new DropOutline(this);

    // The bar and the table ask for a move and leave it to the pane, which adds its side; the same
    // path would mean something else in the other pane.
    connect(m_breadcrumbs, &BreadcrumbBar::navigateRequested, this,
            [this](const std::string& path) { m_appState.navigate(m_side, path); });
    connect(m_breadcrumbs, &BreadcrumbBar::goUpRequested, this, &FilePaneView::goUp);
    connect(m_table, &FileTableView::activationRequested, this, &FilePaneView::activateItem);
    connect(m_table, &FileTableView::goUpRequested, this, &FilePaneView::goUp);
    connect(m_table, &FileTableView::actionRequested, this, &FilePaneView::runRowAction);
    connect(m_newFolderDialog, &NewFolderDialog::createRequested, this,
            [this](const std::string& name) { m_appState.createFolder(name, m_side); });

    auto& state = pane();
    // The loading text names the bookmark and the presign button depends on its protocol, so a
    // changed bookmark list or a new choice has to refresh both besides the picker.
    connect(&m_appState, &AppState::bookmarksChanged, this, [this] {
        rebuildPicker();
        updatePresignAvailability();
        updateListState();
    });
    connect(&state, &PaneState::selectedBookmarkIDChanged, this, [this] {
        rebuildPicker();
        updatePresignAvailability();
        updateListState();
    });
    // The failure mark is cleared when a load ends without an error, not when one starts, so a
    // retry can still be told from the reload of a good listing. If the message arrives after
    // loading has ended, the handler of errorMessageChanged sets the mark again, so either order
    // works. The mark must be settled before updateListState, which reads it through listState.
    connect(&state, &PaneState::isLoadingChanged, this, [this] {
        if (!pane().isLoading() && !pane().errorMessage()) {
            m_lastLoadFailed = false;
        }
        updateHeader();
        updateListState();
    });
    connect(&state, &PaneState::hasLoadedOnceChanged, this, &FilePaneView::updateListState);
    // A message that is cleared leaves the mark as it is: a retry may drop the old error first and
    // must still show the loading page.
    connect(&state, &PaneState::errorMessageChanged, this, [this] {
        if (pane().errorMessage()) {
            m_lastLoadFailed = true;
        }
        updateListState();
    });
    connect(&state, &PaneState::displayItemsChanged, this, &FilePaneView::updateListState);
    connect(&state, &PaneState::filterTextChanged, this, &FilePaneView::updateListState);

    // The signals report later changes, so the state as it stands now is read once by hand. Icons
    // take their tint from the palette when they are made, which is why a palette change has to
    // make both the button icons and the picker's rows again.
    rebuildPicker();
    updatePresignAvailability();
    updateHeader();
    updateListState();
    tintSymbols();
    followPalette(*this, [this] {
        tintSymbols();
        rebuildPicker();
    });
}

// Looked up at each call, while the constructor's connections stay with the object it returned
// then. The side must therefore keep the same PaneState for as long as the pane lives.
PaneState& FilePaneView::pane() const
{
    return m_appState.pane(m_side);
}

// Fills in the picker, the busy indicator and the three buttons, so it has to run before
// rebuildPicker, updateHeader and tintSymbols.
QWidget* FilePaneView::buildHeader()
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("paneHeader"));
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Window);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(8);

    m_picker = new ConnectionPicker(header);
    m_picker->setObjectName(QStringLiteral("connectionPicker"));
    m_picker->setMaximumWidth(pickerMaximumWidth);
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_picker->setHelp(uiText("Switch active connection for this pane"));
    // Only a row the user picks is written; showing a fallback never is.
    connect(m_picker, &QComboBox::activated, this, [this](int row) {
        // The row carries the bookmark's UUID as text, put there by rebuildPicker; text that is no
        // UUID selects nothing. The activated signal also comes when the user picks the row
        // already shown, so a first bookmark shown as a mere fallback can still be chosen.
        const auto id = Uuid::fromString(m_picker->itemData(row).toString().toStdString());
        if (id) {
            m_appState.selectBookmark(*id, m_side);
        }
    });
    layout->addWidget(m_picker);
    layout->addStretch(1);

    m_busy = new BusyIndicator(16, header);
    m_busy->setObjectName(QStringLiteral("busyIndicator"));
    layout->addWidget(m_busy);
    m_uploadButton = headerButton(uiText("pane.action.upload"), header);
    m_uploadButton->setObjectName(QStringLiteral("uploadButton"));
    m_newFolderButton = headerButton(uiText("pane.action.new_folder"), header);
    m_newFolderButton->setObjectName(QStringLiteral("newFolderButton"));
    m_refreshButton = headerButton(uiText("%1 (⌘R)").arg(uiText("pane.action.refresh")), header);
    m_refreshButton->setObjectName(QStringLiteral("refreshButton"));
    for (auto* button : {m_uploadButton, m_newFolderButton, m_refreshButton}) {
        layout->addWidget(button);
    }
    connect(m_uploadButton, &QToolButton::clicked, this, &FilePaneView::uploadFromPanel);
    connect(m_newFolderButton, &QToolButton::clicked, this, &FilePaneView::showNewFolderAlert);
    connect(m_refreshButton, &QToolButton::clicked, this, [this] { m_appState.refreshPane(m_side); });
    return header;
}

QWidget* FilePaneView::buildContent()
{
    // The pages must be added in the order of ListState, as updateListState uses the enum value as
    // the page index: loading is 0, error 1, table 2 and empty 3, one less than the numbers in the
    // comments below.
    m_states = new QStackedWidget(this);
    QVBoxLayout* content = nullptr;

    // 1: the first load.
    auto* loading = centredPage(m_states, content, 8);
    auto* spinner = new BusyIndicator(24, loading);
    content->addWidget(spinner, 0, Qt::AlignHCenter);
    m_loadingLabel = new QLabel(loading);
    m_loadingLabel->setObjectName(QStringLiteral("loadingLabel"));
    m_loadingLabel->setAlignment(Qt::AlignCenter);
    m_loadingLabel->setFont(UiFonts::smaller(font()));
    content->addWidget(m_loadingLabel, 0, Qt::AlignHCenter);
    m_states->addWidget(loading);

    // 2: an error, with the way to try again.
    auto* failed = centredPage(m_states, content, 10);
    // The list states lie on the pane's own background.
    auto* errorSymbol = new SymbolLabel(
        "exclamationmark.triangle.fill", stateSymbolSize,
        [](const QPalette& palette) {
            return UiColors::readable(UiColors::orange(), Surface::of(palette, QPalette::Base), UiColors::Ink::symbol);
        },
        failed);
    content->addWidget(errorSymbol, 0, Qt::AlignHCenter);
    m_errorLabel = new QLabel(failed);
    m_errorLabel->setObjectName(QStringLiteral("errorLabel"));
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    // Shown letter by letter: with the label's automatic format, a message containing something
    // like a tag could be laid out as rich text.
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setContentsMargins(24, 0, 24, 0);
    m_errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    content->addWidget(m_errorLabel);
    m_retryButton = plainButton(uiText("Retry"), failed);
    m_retryButton->setObjectName(QStringLiteral("retryButton"));
    connect(m_retryButton, &QPushButton::clicked, this, [this] { m_appState.refreshPane(m_side); });
    content->addWidget(m_retryButton, 0, Qt::AlignHCenter);
    m_states->addWidget(failed);

    // 3: the table.
    m_table = new FileTableView(pane(), m_side, m_states);
    m_table->setObjectName(QStringLiteral("fileTable"));
    m_states->addWidget(m_table);

    // 4: nothing to show.
    auto* empty = centredPage(m_states, content, 8);
    auto* emptySymbol = new SymbolLabel(
        "tray", stateSymbolSize,
        [](const QPalette& palette) { return UiColors::tertiaryText(Surface::of(palette, QPalette::Base)); }, empty);
    content->addWidget(emptySymbol, 0, Qt::AlignHCenter);
    m_emptyLabel = new QLabel(uiText("pane.empty"), empty);
    m_emptyLabel->setObjectName(QStringLiteral("emptyLabel"));
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    content->addWidget(m_emptyLabel, 0, Qt::AlignHCenter);
    m_states->addWidget(empty);
    return m_states;
}

// Loading is tested first, so an old error does not cover a retry. A first load with no rows gives
// loading; a reload with 12 rows on show gives table, and just the header's indicator tells of it;
// a reload of a folder that loaded well but has no rows stays on empty.
FilePaneView::ListState FilePaneView::listState() const
{
    const auto& state = pane();
    // A reload after a failed load has nothing to show yet either.
    if (state.isLoading() && (!state.hasLoadedOnce() || m_lastLoadFailed) && state.displayItemCount() == 0) {
        return ListState::loading;
    }
    // An error comes before the rows, so a failed load hides rows that are still there.
    if (state.errorMessage()) {
        return ListState::error;
    }
    if (state.displayItemCount() > 0) {
        return ListState::table;
    }
    return ListState::empty;
}

void FilePaneView::rebuildPicker()
{
    // Clearing and refilling moves the current row several times; blocking the signals keeps
    // listeners from seeing those passing states.
    const QSignalBlocker blocker(m_picker);
    m_picker->clear();
    const auto& bookmarks = m_appState.bookmarks();
    const auto iconColor = palette().color(QPalette::ButtonText);
    for (const auto& bookmark : bookmarks) {
        m_picker->addItem(SymbolIcons::tinted(bookmark.storageProtocol.systemImage(), iconColor),
                          qString(bookmark.name), qString(bookmark.id.uuidString()));
    }
    // The pane's bookmark, else the first one for the eye only; with no
    // bookmarks nothing is shown as chosen.
    int shown = bookmarks.empty() ? -1 : 0;
    // Out of three bookmarks, no selection shows row 0 and a selection of the third shows row 2. A
    // selected id that is not in the list gives -1, so the picker does not pretend that the first
    // bookmark is in use.
    if (const auto& selected = pane().selectedBookmarkID()) {
        shown = -1;
        for (std::size_t row = 0; row < bookmarks.size(); ++row) {
            if (bookmarks[row].id == *selected) {
                shown = static_cast<int>(row);
            }
        }
    }
    m_picker->setCurrentIndex(shown);
    // No listener hears of the new row while the signals are blocked, so the tooltip is brought up
    // to date by a direct call.
    m_picker->updateToolTip();
}

void FilePaneView::updateHeader()
{
    m_busy->setVisible(pane().isLoading());
}

// Sets the text of the page about to be shown and turns to it last, so the page does not appear
// with an earlier text.
void FilePaneView::updateListState()
{
    const auto state = listState();
    switch (state) {
    case ListState::loading: {
        // Without a matching bookmark the name is left empty and the rest of the text still shows.
        const auto bookmark = m_appState.bookmark(pane().selectedBookmarkID());
        m_loadingLabel->setText(uiText("Loading %1…").arg(bookmark ? qString(bookmark->name) : QString()));
        break;
    }
    case ListState::error:
        // The message can be dereferenced here because listState answers error just when one is
        // set.
        m_errorLabel->setText(qString(*pane().errorMessage()));
        break;
    case ListState::empty:
        // A folder the filter empties is not an empty folder.
        if (!pane().items().empty() && !pane().filterText().empty()) {
            m_emptyLabel->setText(uiText("pane.filter_no_matches").arg(qString(pane().filterText())));
        } else {
            m_emptyLabel->setText(uiText("pane.empty"));
        }
        break;
    case ListState::table:
        break;
    }
    m_states->setCurrentIndex(static_cast<int>(state));
}

void FilePaneView::updatePresignAvailability()
{
    const auto bookmark = m_appState.bookmark(pane().selectedBookmarkID());
    // With no bookmark the presign action is off, as there is no protocol to ask.
    m_table->rowActions()->setPresignAvailable(bookmark && bookmark->storageProtocol.supportsPresignedURL());
    // The delegate's setting is not part of the model, so no model signal announces it; the
    // visible rows are repainted by hand.
    m_table->viewport()->update();
}

void FilePaneView::tintSymbols()
{
    const auto& colors = palette();
    // The theme's symbolic icons are drawn for a light background; tinting
    // them keeps them legible on a dark one.
    const auto buttonColor = colors.color(QPalette::ButtonText);
    m_uploadButton->setIcon(SymbolIcons::tinted(uploadSymbol, buttonColor));
    m_newFolderButton->setIcon(SymbolIcons::tinted(newFolderSymbol, buttonColor));
    m_refreshButton->setIcon(SymbolIcons::tinted(refreshSymbol, buttonColor));
}

// Actions --------------------------------------------------------------------

void FilePaneView::goUp()
{
    if (const auto parent = pane().parentPath()) {
        m_appState.navigate(m_side, *parent);
    }
}

void FilePaneView::activateItem(const StorageItem& item)
{
    // The parent row is tested before the others, since it has to lead to the pane's parent path
    // and not be opened or copied by what its own item says.
    if (item.isParentDirectory()) {
        goUp();
    } else if (!item.isDirectory()) {
        // Double-clicking a file's name leads here. Return does not, as the table sends folders
        // and the parent row alone for that key.
        m_appState.transferItem(item, m_side, opposite(m_side));
    } else {
        m_appState.navigate(m_side, item.path());
    }
}

void FilePaneView::runRowAction(RowActionsDelegate::Action action, const StorageItem& item)
{
    switch (action) {
    case RowActionsDelegate::Action::transfer:
        m_appState.transferItem(item, m_side, opposite(m_side));
        break;
    case RowActionsDelegate::Action::presign:
        // The pane has no link sheet of its own, so this action is passed on, while the others are
        // carried out from here.
        emit presignRequested(item);
        break;
    case RowActionsDelegate::Action::download:
        downloadToPanel(item);
        break;
    case RowActionsDelegate::Action::trash:
        m_appState.deleteItem(item, m_side);
        break;
    }
}

// The name arrives later through createRequested, which the constructor connects to createFolder;
// nothing is created here.
void FilePaneView::showNewFolderAlert()
{
    m_newFolderDialog->open();
    m_newFolderDialog->nameField()->setFocus();
}

bool FilePaneView::showingNewFolderAlert() const
{
    return m_newFolderDialog->isVisible();
}

// The returned task is dropped on purpose: a QCoro task starts at once and goes on without its
// handle, so this call returns as soon as the coroutine first waits.
void FilePaneView::uploadFromPanel()
{
    runUploadPanel();
}

void FilePaneView::downloadToPanel(const StorageItem& item)
{
    runDownloadPanel(item);
}

QCoro::Task<> FilePaneView::runUploadPanel()
{
    // The event loop runs while the dialog is open, so the pane can be destroyed in the meantime.
    // The guarded pointer then turns null, and no member may be touched after the wait until it
    // has been tested.
    QPointer<FilePaneView> self(this);
    FileDialogs::OpenRequest request;
    request.prompt = uiText("Upload");
    request.choosesFolders = false;
    request.allowsMultipleSelection = true;
    auto& dialogs = m_environment.fileDialogs;
    const auto chosen = co_await dialogs.open(this, std::move(request));
    if (!self) {
        co_return;
    }
    // An empty choice uploads nothing; several files become one request each, in the order given.
    for (const auto& file : chosen) {
        m_appState.uploadLocalFile(file, m_side);
    }
}

// The item is taken by value because the coroutine outlives the call. A reference could point at a
// row of the listing that a reload replaces while the dialog is open.
QCoro::Task<> FilePaneView::runDownloadPanel(StorageItem item)
{
    QPointer<FilePaneView> self(this);
    FileDialogs::SaveRequest request;
    request.prompt = uiText("Download");
    request.proposedName = qString(item.name());
    auto& dialogs = m_environment.fileDialogs;
    const auto chosen = co_await dialogs.save(this, std::move(request));
    // The pane is tested before the choice is used, and a dialog that ends without a path starts
    // no download.
    if (!self || !chosen) {
        co_return;
    }
    m_appState.downloadItem(item, m_side, *chosen);
}

// Drop target ------------------------------------------------------------------

void FilePaneView::setDropTargeted(bool targeted)
{
    m_isDropTargeted = targeted;
    m_dropOutline->setVisible(targeted);
    if (targeted) {
        m_dropOutline->raise();
    }
}

// A drag with URLs is welcomed whatever they point to; which of them can be uploaded is decided
// one by one in dropEvent. Other drags are left unaccepted, and the outline stays hidden.
void FilePaneView::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls()) {
        setDropTargeted(true);
        event->acceptProposedAction();
    }
}

void FilePaneView::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void FilePaneView::dragLeaveEvent(QDragLeaveEvent* event)
{
    setDropTargeted(false);
    QWidget::dragLeaveEvent(event);
}

void FilePaneView::dropEvent(QDropEvent* event)
{
    // Qt sends no leave event after a drop, so the outline has to be taken away here.
    setDropTargeted(false);
    // Each file is uploaded from its own turn of the event loop, after the
    // drop has been answered; whatever cannot be uploaded is skipped quietly.
    for (const auto& url : event->mimeData()->urls()) {
        if (const auto file = uploadableFile(url)) {
            // The path is copied into the call, as the loop's variable is gone when it runs, and
            // naming the pane as context cancels the call if the pane is destroyed first. Dropping
            // a web link, a folder and a regular file together queues one upload.
            QTimer::singleShot(0, this, [this, path = *file] { m_appState.uploadLocalFile(path, m_side); });
        }
    }
    event->acceptProposedAction();
}

} // namespace quillmark
