/*
 * Shows what a sync between the two panes would do, applies it on request and then shows the new
 * difference. The first show and each change of the mirror toggle start analyze(). Both analyze()
 * and execute() are coroutines that go through compare(), which asks the workspace for a plan and
 * keeps it in m_summary, or its error in m_errorMessage. compare() leaves the final repaint to its
 * caller: updateView() carries the state into the pills, message lines and buttons. After a
 * co_await the coroutines make sure the sheet still exists before they touch a member.
 */
#include "sheets/folder_sync_sheet.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "sheets/stat_pill.hpp"
#include "sheets/sync_plan_model.hpp"
#include "storage/byte_count_formatter.hpp"
#include "storage/error_description.hpp"
#include "storage/operation_cancelled.hpp"
#include "widgets/elided_label.hpp"
#include "widgets/follow_palette.hpp"
#include "widgets/plain_button.hpp"
#include "widgets/prominent_button.hpp"
#include "widgets/rounded_panel.hpp"
#include "widgets/sheet_layout.hpp"
#include "widgets/symbol_label.hpp"
#include "widgets/tinted_label.hpp"
#include "widgets/ui_colors.hpp"
#include "widgets/ui_fonts.hpp"
#include "widgets/ui_text.hpp"
#include "workspace/app_state.hpp"

namespace quillmark {

namespace {

constexpr int titleIconSize = 22;
constexpr int arrowIconSize = 16;
// A floor for the progress area; the stretches in buildProgressArea() centre the bar and its text
// within that height.
constexpr int progressMinimumHeight = 200;
constexpr int actionColumnWidth = 110; // between 95 and 115

// Applies uiText() itself, so callers pass the raw literal.
QLabel* captionLabel(const char* text, QWidget* parent)
{
    auto* label = new TintedLabel(TintedLabel::Tint::secondary, uiText(text), parent);
    label->setFont(UiFonts::caption());
    return label;
}

} // namespace

FolderSyncSheet::FolderSyncSheet(const WorkspaceEnvironment& environment, QWidget* parent)
    : QDialog(parent), m_environment(environment)
{
    setWindowTitle(uiText("sync.title"));
    // Has to come first: the update steps below dereference the widgets created here without a
    // null check.
    buildLayout();

    auto& appState = m_environment.appState;
    for (auto* pane : {&appState.leftPane(), &appState.rightPane()}) {
        connect(pane, &PaneState::selectedBookmarkIDChanged, this, &FolderSyncSheet::updateRoutes);
        connect(pane, &PaneState::currentPathChanged, this, &FolderSyncSheet::updateRoutes);
    }
    // A route shows the bookmark's name, looked up by ID, so a change to the bookmark list can
    // alter the label while both panes keep their selected ID.
    connect(&appState, &AppState::bookmarksChanged, this, &FolderSyncSheet::updateRoutes);
    updateRoutes();
    // Sets the first colours; followPalette() is handed the same step for later palettes.
    updateColors();
    followPalette(*this, [this] { updateColors(); });
    updateView();
}

// Nothing to delete by hand: the raw widget and model pointers are Qt children of the sheet or of
// its widgets and go with it.
FolderSyncSheet::~FolderSyncSheet() = default;

void FolderSyncSheet::buildLayout()
{
    auto* column = SheetLayout::column(*this, sheetWidth, 20, 14);

    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    auto* titleIcon = new SymbolLabel(
        "arrow.triangle.2.circlepath", titleIconSize,
        [](const QPalette& palette) { return palette.color(QPalette::WindowText); }, this);
    auto* title = new QLabel(uiText("sync.title"), this);
    title->setFont(UiFonts::title2(QFont::DemiBold));
    header->addWidget(titleIcon);
    header->addWidget(title);
    header->addStretch();
    column->addLayout(header);

    // buildRouteBox() also creates m_sourceRoute and m_targetRoute, so it must run before the two
    // names are set.
    column->addWidget(buildRouteBox());
    m_sourceRoute->setObjectName(QStringLiteral("sourceRoute"));
    m_targetRoute->setObjectName(QStringLiteral("targetRoute"));

    // Starts unchecked, in step with m_mirrorDeleteExtras, which starts false.
    m_mirrorToggle = new QCheckBox(uiText("Mirror Mode: delete extra files present only in Target"), this);
    m_mirrorToggle->setObjectName(QStringLiteral("mirrorToggle"));
    connect(m_mirrorToggle, &QCheckBox::toggled, this, &FolderSyncSheet::setMirrorDeleteExtras);
    column->addWidget(m_mirrorToggle);

    column->addWidget(buildSummaryArea());
    column->addWidget(buildProgressArea());

    m_statusLine = new TintedLabel(TintedLabel::Tint::green, {}, this);
    m_statusLine->setObjectName(QStringLiteral("statusLine"));
    m_statusLine->setFont(UiFonts::callout());
    m_statusLine->setWordWrap(true);
    m_errorLine = new TintedLabel(TintedLabel::Tint::red, {}, this);
    m_errorLine->setObjectName(QStringLiteral("errorLine"));
    m_errorLine->setFont(UiFonts::callout());
    m_errorLine->setWordWrap(true);
    // Lets the user select an error's text with the mouse and copy it.
    m_errorLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_statusLine);
    column->addWidget(m_errorLine);

    auto* buttons = new QHBoxLayout();
    m_runDiffButton = plainButton(uiText("sync.run_diff"), this);
    m_runDiffButton->setObjectName(QStringLiteral("runDiffButton"));
    m_runDiffButton->setToolTip(uiText("Re-scan source and target folders to refresh the diff preview"));
    // The returned task is dropped: a QCoro task starts at the call and runs on without an owner.
    connect(m_runDiffButton, &QPushButton::clicked, this, [this] { analyze(); });
    m_closeButton = plainButton(uiText("Close"), this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);
    m_executeButton = new ProminentButton(uiText("sync.execute"), this);
    m_executeButton->setObjectName(QStringLiteral("executeButton"));
    m_executeButton->setToolTip(uiText("Apply all planned upload, update, and mirror-delete operations"));
    connect(m_executeButton, &QPushButton::clicked, this, [this] { execute(); });
    buttons->addWidget(m_runDiffButton);
    buttons->addStretch();
    buttons->addWidget(m_closeButton);
    buttons->addWidget(m_executeButton);
    column->addLayout(buttons);
}

QWidget* FolderSyncSheet::buildRouteBox()
{
    auto* box = new RoundedPanel(8, this);
    auto* row = new QHBoxLayout(box);
    row->setSpacing(12);
    row->setContentsMargins(10, 10, 10, 10);

    // The label is created into the member passed by reference. The returned layout has no parent
    // yet; addLayout() below takes ownership of it.
    auto routeColumn = [box](ElidedLabel*& route, const char* captionText) {
        auto* stack = new QVBoxLayout();
        stack->setSpacing(2);
        route = new ElidedLabel(Qt::ElideMiddle, box);
        route->setFont(UiFonts::monospaced(UiFonts::callout()));
        stack->addWidget(captionLabel(captionText, box));
        stack->addWidget(route);
        return stack;
    };
    // Both route columns have stretch 1 and the arrow has none, so the spare width is split evenly
    // between the two paths.
    row->addLayout(routeColumn(m_sourceRoute, "Source (Left Pane)"), 1);
    // On the box's own fill.
    row->addWidget(new SymbolLabel(
        "arrow.right", arrowIconSize,
        [](const QPalette& palette) { return UiColors::secondaryText(Surface::of(palette, QPalette::Base)); }, box));
    row->addLayout(routeColumn(m_targetRoute, "Target (Right Pane)"), 1);
    return box;
}

QWidget* FolderSyncSheet::buildSummaryArea()
{
    m_summaryArea = new QWidget(this);
    m_summaryArea->setObjectName(QStringLiteral("summaryArea"));
    auto* stack = new QVBoxLayout(m_summaryArea);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);

    auto* pillRow = new QHBoxLayout();
    pillRow->setSpacing(16);
    m_uploadPill = new StatPill(uiText("Upload New"), UiColors::green(), m_summaryArea);
    m_updatePill = new StatPill(uiText("Update"), UiColors::blue(), m_summaryArea);
    m_deletePill = new StatPill(uiText("Delete Extra"), UiColors::red(), m_summaryArea);
    // This colour is provisional: updateColors() replaces it before the constructor ends, as it
    // needs the finished pill's own background role.
    m_identicalPill = new StatPill(uiText("Identical"), palette().color(QPalette::WindowText), m_summaryArea);
    m_uploadPill->setObjectName(QStringLiteral("uploadPill"));
    m_updatePill->setObjectName(QStringLiteral("updatePill"));
    m_deletePill->setObjectName(QStringLiteral("deletePill"));
    m_identicalPill->setObjectName(QStringLiteral("identicalPill"));
    for (auto* pill : {m_uploadPill, m_updatePill, m_deletePill, m_identicalPill}) {
        pillRow->addWidget(pill);
    }
    pillRow->addStretch();
    m_transferTotal = new TintedLabel(TintedLabel::Tint::secondary, {}, m_summaryArea);
    m_transferTotal->setObjectName(QStringLiteral("transferTotalLabel"));
    m_transferTotal->setFont(UiFonts::caption());
    pillRow->addWidget(m_transferTotal);
    stack->addLayout(pillRow);

    m_model = new SyncPlanModel(this);
    m_table = new QTableView(m_summaryArea);
    m_table->setObjectName(QStringLiteral("planTable"));
    m_table->setModel(m_model);
    // The table is a preview only: no selection, no editing, and no focus, so Tab passes over it.
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setSortingEnabled(false);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(true);
    m_table->setWordWrap(false);
    // Cutting in the middle keeps both the start of a path and its file name readable.
    m_table->setTextElideMode(Qt::ElideMiddle);
    m_table->verticalHeader()->hide();
    // Rows are one text line plus 6 pixels: a font 17 pixels high gives rows of 23. This relies on
    // word wrap being off.
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    // A long plan scrolls inside the table, so the number of entries doesn't change the height
    // that adjustSize() finds for the sheet.
    m_table->setFixedHeight(tableHeight);
    auto* header = m_table->horizontalHeader();
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The calls for single columns must follow setModel(), because the header has no sections
    // until a model supplies columns. The action column keeps its set width and the two Stretch
    // columns share the rest.
    header->setSectionResizeMode(SyncPlanModel::actionColumn, QHeaderView::Fixed);
    header->resizeSection(SyncPlanModel::actionColumn, actionColumnWidth);
    header->setSectionResizeMode(SyncPlanModel::relativePathColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(SyncPlanModel::reasonColumn, QHeaderView::Stretch);
    stack->addWidget(m_table);
    return m_summaryArea;
}

QWidget* FolderSyncSheet::buildProgressArea()
{
    m_progressArea = new QWidget(this);
    m_progressArea->setObjectName(QStringLiteral("progressArea"));
    m_progressArea->setMinimumHeight(progressMinimumHeight);
    auto* stack = new QVBoxLayout(m_progressArea);
    stack->addStretch();
    auto* bar = new QProgressBar(m_progressArea);
    // A range of 0 to 0 makes the bar a busy indicator, as no fraction of the comparison is known.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(240);
    stack->addWidget(bar, 0, Qt::AlignHCenter);
    stack->addWidget(
        new TintedLabel(TintedLabel::Tint::secondary, uiText("Comparing size & ETag metadata…"), m_progressArea), 0,
        Qt::AlignHCenter);
    stack->addStretch();
    return m_progressArea;
}

void FolderSyncSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Show events can come again, for instance after the window was hidden; only the first one
    // compares. A sheet that is built but not shown starts no comparison.
    if (!m_shownOnce) {
        m_shownOnce = true;
        analyze();
    }
}

void FolderSyncSheet::setMirrorDeleteExtras(bool mirror)
{
    // Returns early when the mode is unchanged, so no comparison is started for the same setting.
    if (mirror == m_mirrorDeleteExtras) {
        return;
    }
    m_mirrorDeleteExtras = mirror;
    // The plan on screen may now belong to the other mode, so canExecute() is evaluated again
    // before the new comparison begins.
    updateView();
    analyze();
}

// Clears both messages, runs one comparison and repaints. Calls may overlap, for example when the
// toggle is flipped twice quickly.
QCoro::Task<> FolderSyncSheet::analyze()
{
    // A count and not a flag: with two analyses under way, the end of the first leaves 1, so
    // isAnalyzing() stays true until the second ends too.
    ++m_runningAnalyses;
    m_errorMessage.reset();
    m_statusMessage.reset();
    // Becomes null if the sheet is destroyed during the wait; the coroutine then ends without
    // touching a member.
    QPointer<FolderSyncSheet> self(this);
    co_await compare();
    if (!self) {
        co_return;
    }
    // Goes down before updateView(), which reads it through isAnalyzing() for the Run Diff button
    // and the progress area.
    --m_runningAnalyses;
    updateView();
}

// Callers should have canExecute() true, which the button ensures by being disabled otherwise; the
// body itself checks only that a plan exists.
QCoro::Task<> FolderSyncSheet::execute()
{
    if (!m_summary) {
        co_return;
    }
    m_isExecuting = true;
    m_errorMessage.reset();
    updateView();

    QPointer<FolderSyncSheet> self(this);
    // Stays false after an error and after a cancellation, which is swallowed without a message.
    // In both cases the comparison below is skipped and the plan stays as it was.
    bool ran = false;
    try {
        // Once started, the workspace carries the run to its end, with or without this sheet.
        const auto applied = co_await m_environment.appState.executeSyncDiff(*m_summary);
        if (!self) {
            co_return;
        }
        m_statusMessage = uiText("Sync complete: %1 operation(s) applied.").arg(applied);
        ran = true;
    } catch (const OperationCancelled&) {
    } catch (const std::exception& error) {
        // The run can fail after the sheet has gone, and then there is nowhere to store the
        // message.
        if (self) {
            m_errorMessage = QString::fromStdString(errorDescription(error));
        }
    }
    if (!self) {
        co_return;
    }
    // After a run, compare again; the applied plan stays on screen until that ends.
    if (ran) {
        // Calls compare() and not analyze(), which would clear the status message just set.
        co_await compare();
        if (!self) {
            co_return;
        }
    }
    // Held true through the follow-up comparison, so both action buttons stay disabled until the
    // plan reflects the finished run.
    m_isExecuting = false;
    updateView();
}

QCoro::Task<> FolderSyncSheet::compare()
{
    // Taken before updateView(), which asks m_comparisons.isRunning() through canExecute() to
    // decide on the Execute button.
    const auto generation = m_comparisons.begin();
    // A copy, because the toggle can change during the wait and the plan must be labelled with the
    // mode it was computed for.
    const bool mirror = m_mirrorDeleteExtras;
    updateView();

    // Suppose a comparison without mirror mode is overtaken by one with it. Even if the older one
    // ends last, it is no longer the latest and its plan and error are both dropped.
    auto outcome = co_await m_comparisons.finish(this, generation, m_environment.appState.computeSyncDiff(mirror));
    if (!outcome || !outcome->isLatest) {
        co_return;
    }
    // A failure leaves the earlier plan and its mode in place. If the toggle went from off to on
    // and the comparison failed, m_summaryMirrorMode is still false while the toggle is true, so
    // Execute stays disabled.
    if (outcome->value) {
        m_summary = std::move(outcome->value);
        m_summaryMirrorMode = mirror;
        // The pointer leads into m_summary, so this call has to follow the assignment.
        m_model->setEntries(&m_summary->entries);
    } else if (outcome->failure) {
        m_errorMessage = std::move(outcome->failure);
    }
}

bool FolderSyncSheet::canExecute() const
{
    return m_summary && !m_isExecuting && !m_comparisons.isRunning() && m_summaryMirrorMode == m_mirrorDeleteExtras;
}

void FolderSyncSheet::updateRoutes()
{
    const auto& appState = m_environment.appState;
    // A bookmark named "Photos" at "/2024" gives "Photos : /2024"; a pane whose bookmark isn't
    // found shows the text for "None" in place of the name.
    auto routeOf = [&appState](const PaneState& pane) {
        const auto bookmark = appState.bookmark(pane.selectedBookmarkID());
        const auto name = bookmark ? QString::fromStdString(bookmark->name) : uiText("None");
        return name + QStringLiteral(" : ") + QString::fromStdString(pane.currentPath());
    };
    m_sourceRoute->setFullText(routeOf(appState.leftPane()));
    m_targetRoute->setFullText(routeOf(appState.rightPane()));
}

// Derives the whole display from the members, so it can be called at any point after buildLayout()
// and as often as needed.
void FolderSyncSheet::updateView()
{
    if (m_summary) {
        m_uploadPill->setCount(m_summary->uploadNewCount);
        m_updatePill->setCount(m_summary->updateCount);
        m_deletePill->setCount(m_summary->deleteCount);
        m_identicalPill->setCount(m_summary->identicalCount);
        m_transferTotal->setText(
            uiText("Transfer: %1")
                .arg(QString::fromStdString(ByteCountFormatter::fileStyle(m_summary->totalTransferBytes))));
    }
    m_summaryArea->setVisible(m_summary.has_value());
    // Shown only until a first plan exists. m_summary is never cleared, so later comparisons keep
    // the old plan visible, and a failed first one shows just the error line.
    m_progressArea->setVisible(!m_summary && isAnalyzing());

    m_statusLine->setVisible(m_statusMessage.has_value());
    m_statusLine->setText(m_statusMessage.value_or(QString()));
    m_errorLine->setVisible(m_errorMessage.has_value());
    m_errorLine->setText(m_errorMessage.value_or(QString()));

    m_runDiffButton->setEnabled(!isAnalyzing() && !m_isExecuting);
    m_executeButton->setEnabled(canExecute());
    // The width is fixed; the height follows the parts shown.
    adjustSize();
    // Sent on each call, whether or not a value differs, so receivers must cope with repeats.
    emit stateChanged();
}

void FolderSyncSheet::updateColors()
{
    const auto& colors = palette();
    // Computed against the pill's own background role, since the text has to be legible there and
    // not on the window.
    m_identicalPill->setColor(UiColors::secondaryText(Surface::of(colors, m_identicalPill->backgroundRole())));
    // Alternate rows are the harder of the table's two backgrounds in light
    // and dark palettes alike.
    m_model->setRowSurface(Surface::of(m_table->palette(), QPalette::AlternateBase));
}

} // namespace quillmark
