/*
 * Builds a sheet with one group for an encrypted archive and one for batch presets, and runs their
 * actions as coroutines. A button click starts exportChest, importChest or runPreset. Each clears
 * the old messages, awaits a file dialog or the workspace, and passes its outcome to setMessages,
 * which fills the two report lines. The sheet can be destroyed while a coroutine waits, so each
 * holds a QPointer to it and checks that before touching members again. The passphrase is held
 * only in its field, whose text also decides whether the archive buttons are enabled.
 */
#include "sheets/chest_export_import_sheet.hpp"

#include <exception>
#include <utility>

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "sheets/archive_file.hpp"
#include "sheets/batch_preset_list_model.hpp"
#include "sheets/batch_preset_row_delegate.hpp"
#include "sheets/fitted_list_view.hpp"
#include "storage/error_description.hpp"
#include "storage/operation_cancelled.hpp"
#include "widgets/file_dialogs.hpp"
#include "widgets/plain_button.hpp"
#include "widgets/prominent_button.hpp"
#include "widgets/sheet_layout.hpp"
#include "widgets/symbol_label.hpp"
#include "widgets/tinted_label.hpp"
#include "widgets/ui_fonts.hpp"
#include "widgets/ui_text.hpp"
#include "workspace/app_state.hpp"

namespace quillmark {

namespace {

constexpr int padding = 20;
constexpr int rowSpacing = 16;

// Keeps only the last path component, so a report line stays short: "/home/me/team.quillmark"
// gives "team.quillmark".
QString fileNameOf(const std::filesystem::path& file)
{
    return QString::fromStdString(file.filename().string());
}

} // namespace

ChestExportImportSheet::ChestExportImportSheet(const WorkspaceEnvironment& environment, QWidget* parent)
    : QDialog(parent), m_environment(environment)
{
    setWindowTitle(uiText("chest.title"));
    auto* layout = SheetLayout::fixedWidthColumn(*this, sheetWidth, padding, rowSpacing);
    // The widgets below are parented to the widget that carries the column, which SheetLayout
    // chooses, and not to the sheet directly.
    auto* content = layout->parentWidget();

    auto* header = new QHBoxLayout();
    header->setSpacing(6);
    // The symbol is as tall as a line of the title font, so the two match when the font size
    // changes.
    const int symbolSize = QFontMetrics(UiFonts::title3()).height();
    header->addWidget(new SymbolLabel(
        "lock.shield.fill", symbolSize, [](const QPalette& palette) { return palette.color(QPalette::WindowText); },
        content));
    auto* title = new QLabel(uiText("chest.title"), content);
    title->setFont(UiFonts::weighted(UiFonts::title3(), QFont::DemiBold));
    header->addWidget(title);
    header->addStretch(1);
    layout->addLayout(header);

    layout->addWidget(buildArchiveGroup());
    layout->addWidget(buildPresetGroup());

    m_statusLine = new TintedLabel(TintedLabel::Tint::green, {}, content);
    m_statusLine->setObjectName(QStringLiteral("statusLine"));
    m_errorLine = new TintedLabel(TintedLabel::Tint::red, {}, content);
    m_errorLine->setObjectName(QStringLiteral("errorLine"));
    for (auto* line : {m_statusLine, m_errorLine}) {
        line->setObjectName(line == m_statusLine ? QStringLiteral("statusLine") : QStringLiteral("errorLine"));
        line->setFont(UiFonts::callout());
        line->setWordWrap(true);
        // These lines show file names, preset names and error texts. QLabel's default is to guess
        // the format, so a name that looks like markup would be rendered instead of shown as it
        // is.
        line->setTextFormat(Qt::PlainText);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // A hidden label takes no room in the column; setMessages shows it once there is text.
        line->hide();
        layout->addWidget(line);
    }

    auto* bottom = new QHBoxLayout();
    bottom->addStretch(1);
    m_doneButton = plainButton(uiText("Done"), content);
    m_doneButton->setObjectName(QStringLiteral("doneButton"));
    // Escape rejects the dialog too: both close the sheet.
    connect(m_doneButton, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(m_doneButton);
    layout->addLayout(bottom);

    // The field starts empty and textChanged has not fired yet, so this first call is what
    // disables both archive buttons. It needs the field and buttons that buildArchiveGroup
    // creates.
    updateArchiveButtons();
}

QWidget* ChestExportImportSheet::buildArchiveGroup()
{
    auto* group = new QGroupBox(uiText("AES-256-GCM Encrypted Bookmark Chest (.quillmark)"));
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(10);

    // Inline Markdown: the part between backticks shows in a code font.
    auto* explanation = new TintedLabel(
        TintedLabel::Tint::secondary,
        uiText("Export all connection bookmarks and macOS Keychain secrets into an authenticated AES-GCM encrypted "
               "`.quillmark` archive for team sharing or machine migration."),
        group);
    explanation->setTextFormat(Qt::MarkdownText);
    explanation->setFont(UiFonts::caption());
    explanation->setWordWrap(true);
    layout->addWidget(explanation);

    m_passphraseField = new QLineEdit(group);
    m_passphraseField->setObjectName(QStringLiteral("passphraseField"));
    m_passphraseField->setEchoMode(QLineEdit::Password);
    m_passphraseField->setPlaceholderText(uiText("Chest Passphrase"));
    connect(m_passphraseField, &QLineEdit::textChanged, this, &ChestExportImportSheet::updateArchiveButtons);
    layout->addWidget(m_passphraseField);

    auto* buttons = new QHBoxLayout();
    m_exportButton = new ProminentButton(uiText("chest.export"), group);
    m_exportButton->setObjectName(QStringLiteral("exportButton"));
    m_exportButton->setToolTip(uiText("Export all bookmarks and Keychain secrets to an encrypted .quillmark file"));
    m_importButton = plainButton(uiText("chest.import"), group);
    m_importButton->setObjectName(QStringLiteral("importButton"));
    m_importButton->setToolTip(uiText("Decrypt and import bookmarks from an encrypted .quillmark archive"));
    // The returned tasks are dropped here and in buildPresetGroup. QCoro lets a coroutine run on
    // without its task, so results and caught errors reach the user through setMessages, not
    // through the caller.
    connect(m_exportButton, &QPushButton::clicked, this, [this] { exportChest(); });
    connect(m_importButton, &QPushButton::clicked, this, [this] { importChest(); });
    buttons->addWidget(m_exportButton);
    buttons->addWidget(m_importButton);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    return group;
}

QWidget* ChestExportImportSheet::buildPresetGroup()
{
    auto* group = new QGroupBox(uiText("Multi-Bucket Batch Transfer Presets"));
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(0);

    m_presetModel = new BatchPresetListModel(m_environment.appState, m_runningPresetID, this);
    m_presetDelegate = new BatchPresetRowDelegate(this);
    m_presetList = new FittedListView(group);
    m_presetList->setObjectName(QStringLiteral("presetList"));
    // The delegate goes in before the model: setModel measures the rows at once, and their size
    // hints come from the delegate.
    m_presetList->setItemDelegate(m_presetDelegate);
    m_presetList->setModel(m_presetModel);
    connect(m_presetDelegate, &RowButtonDelegate::buttonClicked, this,
            [this](const QModelIndex& index) { runPreset(m_presetModel->preset(index.row())); });
    layout->addWidget(m_presetList);
    return group;
}

QString ChestExportImportSheet::passphrase() const
{
    return m_passphraseField->text();
}

void ChestExportImportSheet::updateArchiveButtons()
{
    // Spaces count: the passphrase is used exactly as typed.
    const bool hasPassphrase = !passphrase().isEmpty();
    m_exportButton->setEnabled(hasPassphrase);
    m_importButton->setEnabled(hasPassphrase);
}

// Replaces both lines together, so an old error cannot stay beside a new success. An empty
// optional clears and hides its line; passing two of them, as each action does at its start,
// removes both.
void ChestExportImportSheet::setMessages(std::optional<QString> status, std::optional<QString> error)
{
    m_statusMessage = std::move(status);
    m_errorMessage = std::move(error);
    m_statusLine->setText(m_statusMessage.value_or(QString()));
    m_statusLine->setVisible(m_statusMessage.has_value());
    m_errorLine->setText(m_errorMessage.value_or(QString()));
    m_errorLine->setVisible(m_errorMessage.has_value());
}

void ChestExportImportSheet::setRunningPresetID(std::optional<Uuid> id)
{
    // Stored before the model is notified, since runningPresetChanged carries no id and tells only
    // that the value is different now.
    m_runningPresetID = std::move(id);
    m_presetModel->runningPresetChanged();
}

QCoro::Task<> ChestExportImportSheet::exportChest()
{
    // Cleared before the dialog opens, so a cancelled dialog leaves no report from an earlier
    // action on the sheet.
    setMessages(std::nullopt, std::nullopt);
    QPointer<ChestExportImportSheet> self(this);
    FileDialogs::SaveRequest request;
    request.prompt = uiText("Export Chest");
    request.proposedName = QStringLiteral("team-bookmarks.quillmark");
    const auto chosen = co_await m_environment.fileDialogs.save(this, std::move(request));
    // The sheet may be gone once the dialog returns, so self is tested before any member is used.
    // Nothing is awaited after this point, so one check is enough.
    if (!self || !chosen) {
        co_return;
    }
    auto& appState = m_environment.appState;
    try {
        // The passphrase is read after the dialog is answered, and passed on as UTF-8. The archive
        // is complete before the file is written: if the export throws, the chosen path is not
        // touched.
        const auto archive = appState.exportEncryptedChest(passphrase().toStdString());
        ArchiveFile::writeOwnerOnly(*chosen, archive);
        // Counts the workspace's bookmark list as it stands after the write; the number is not
        // read from the archive.
        const auto count = QString::number(appState.bookmarks().size());
        setMessages(uiText("Exported %1 encrypted bookmark(s) to %2.").arg(count, fileNameOf(*chosen)), std::nullopt);
    } catch (const std::exception& error) {
        setMessages(std::nullopt, QString::fromStdString(errorDescription(error)));
    }
}

QCoro::Task<> ChestExportImportSheet::importChest()
{
    setMessages(std::nullopt, std::nullopt);
    QPointer<ChestExportImportSheet> self(this);
    FileDialogs::OpenRequest request;
    request.prompt = uiText("Import Chest");
    request.choosesFolders = false;
    // With a single choice, the first entry is the whole answer; an empty list means the user
    // cancelled.
    request.allowsMultipleSelection = false;
    const auto chosen = co_await m_environment.fileDialogs.open(this, std::move(request));
    if (!self || chosen.empty()) {
        co_return;
    }
    // Refers into the list held by the coroutine, so it stays valid to the end of the function.
    const auto& file = chosen.front();
    try {
        const auto archive = ArchiveFile::read(file);
        // The reported number is what the import returns, not the size of the bookmark list. A
        // file that cannot be read and an archive that fails to import both end in the handler
        // below.
        const int imported = m_environment.appState.importEncryptedChest(archive, passphrase().toStdString());
        setMessages(uiText("Imported %1 bookmark(s) & keyring secrets from %2.")
                        .arg(QString::number(imported), fileNameOf(file)),
                    std::nullopt);
    } catch (const std::exception& error) {
        setMessages(std::nullopt, QString::fromStdString(errorDescription(error)));
    }
}

// The preset is taken by value so that the coroutine owns it across the wait, whatever happens to
// the row or model it came from.
QCoro::Task<> ChestExportImportSheet::runPreset(BatchTransferPreset preset)
{
    setRunningPresetID(preset.id);
    setMessages(std::nullopt, std::nullopt);
    QPointer<ChestExportImportSheet> self(this);
    // The workspace outlives the sheet and carries the run to its end.
    auto& appState = m_environment.appState;
    // The outcome is gathered in locals, because the sheet may no longer exist when the run ends.
    std::optional<QString> status;
    std::optional<QString> error;
    // Handlers are tried in order, so the cancellation handler has to stay ahead of the general
    // one. After a cancellation both locals are still empty, and setMessages then hides both
    // lines.
    try {
        const auto copied = co_await appState.executeBatchPreset(preset);
        // One pass over the pattern: a "%2" in the name stays as it is.
        status = uiText("Batch preset '%1' transferred %2 file(s).")
                     .arg(QString::fromStdString(preset.name), QString::number(copied));
    } catch (const OperationCancelled&) {
        // The workspace stopped the run (it is closing): nothing to report.
    } catch (const std::exception& failure) {
        error = QString::fromStdString(errorDescription(failure));
    }
    if (!self) {
        co_return;
    }
    setMessages(std::move(status), std::move(error));
    // Reached after success, failure and cancellation alike, so the row does not stay marked as
    // running.
    setRunningPresetID(std::nullopt);
}

} // namespace quillmark
