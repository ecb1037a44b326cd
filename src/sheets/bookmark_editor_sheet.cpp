#include "sheets/bookmark_editor_sheet.hpp"

#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include "storage/date.hpp"
#include "storage/error_description.hpp"
#include "storage/unicode_text.hpp"
#include "storage/uuid.hpp"
#include "widgets/follow_palette.hpp"
#include "widgets/plain_button.hpp"
#include "widgets/sheet_layout.hpp"
#include "widgets/symbol_icons.hpp"
#include "widgets/symbol_label.hpp"
#include "widgets/tinted_label.hpp"
#include "widgets/ui_colors.hpp"
#include "widgets/ui_text.hpp"
#include "workspace/app_state.hpp"
#include "workspace/utf8_qstring.hpp"

namespace quillmark {

namespace {

constexpr int padding = 20;
constexpr int rowSpacing = 14;
constexpr int noteSpacing = 6;
constexpr int noteIconSize = 14;
constexpr int formMargin = 10;
constexpr int labelWidth = 112;
constexpr std::int64_t sftpPort = 22;
constexpr std::int64_t defaultPort = 443;

// Local folders and the demo sandbox sign in with nothing.
bool usesCredentials(StorageProtocol kind)
{
    return kind != StorageProtocol::local && kind != StorageProtocol::demoSandbox;
}

std::string textOf(const QLineEdit* field)
{
    return field->text().toStdString();
}

bool isBlank(const QLineEdit* field)
{
    return trimmingSpacesAndTabs(textOf(field)).empty();
}

// The number as typed digits in the user's locale, without grouping, so a
// port of 2222 reads 2222.
QString portText(std::int64_t port)
{
    auto locale = QLocale();
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(static_cast<qlonglong>(port));
}

QFont scaledFont(QFont font, qreal factor, QFont::Weight weight)
{
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * factor);
    } else {
        font.setPixelSize(qRound(font.pixelSize() * factor));
    }
    font.setWeight(weight);
    return font;
}

// One label width for every kind, so the fields stay put when rows come and
// go, and narrow enough that the longest example endpoint fits its field.
QLabel* makeRowLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFixedWidth(labelWidth);
    return label;
}

} // namespace

BookmarkEditorSheet::BookmarkEditorSheet(const WorkspaceEnvironment& environment,
                                         std::optional<ConnectionBookmark> existingBookmark, QWidget* parent)
    : QDialog(parent), m_environment(environment), m_existingBookmark(std::move(existingBookmark))
{
    buildLayout();
    loadExistingBookmark();
    showRowsForKind();
    updateSaveEnabled();
    applyPalette();
    followPalette(*this, [this] { applyPalette(); });
    fitHeight();
}

void BookmarkEditorSheet::buildLayout()
{
    const auto title = uiText(m_existingBookmark ? "Edit Connection Bookmark" : "New Connection Bookmark");
    setWindowTitle(title);

    auto* stack = SheetLayout::column(*this, sheetWidth, padding, rowSpacing);

    auto* titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setFont(scaledFont(font(), 1.25, QFont::DemiBold));
    stack->addWidget(titleLabel);

    stack->addWidget(buildForm());
    stack->addLayout(buildKeychainNote());
    stack->addWidget(buildErrorLine());
    stack->addLayout(buildButtons());
}

QWidget* BookmarkEditorSheet::buildForm()
{
    // The grouped form: one framed box, labels leading, controls trailing.
    auto* group = new QFrame(this);
    group->setObjectName(QStringLiteral("formGroup"));
    group->setFrameShape(QFrame::StyledPanel);
    m_form = new QFormLayout(group);
    m_form->setContentsMargins(formMargin, formMargin, formMargin, formMargin);
    m_form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    m_form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    auto addField = [&](const char* objectName, const char* label) {
        auto* field = new QLineEdit(group);
        field->setObjectName(QString::fromLatin1(objectName));
        m_form->addRow(makeRowLabel(uiText(label), group), field);
        return field;
    };

    m_nameField = addField("nameField", "Display Name");

    m_protocolPicker = new QComboBox(group);
    m_protocolPicker->setObjectName(QStringLiteral("protocolPicker"));
    for (const auto kind : StorageProtocol::allCases()) {
        m_protocolPicker->addItem(qString(kind.rawValue()));
    }
    m_form->addRow(makeRowLabel(uiText("Protocol"), group), m_protocolPicker);

    m_endpointField = addField("endpointField", "Endpoint / Host");
    m_regionField = addField("regionField", "Region");
    m_regionField->setText(QStringLiteral("auto"));
    m_bucketField = addField("bucketField", "Bucket (optional for ListBuckets)");

    m_pathStyleToggle = new QCheckBox(uiText("Use Path-Style URLs (recommended for R2/MinIO)"), group);
    m_pathStyleToggle->setObjectName(QStringLiteral("pathStyleToggle"));
    m_pathStyleToggle->setChecked(true);
    m_form->addRow(m_pathStyleToggle);

    m_accessKeyLabel = makeRowLabel(QString(), group);
    m_accessKeyField = new QLineEdit(group);
    m_accessKeyField->setObjectName(QStringLiteral("accessKeyField"));
    m_form->addRow(m_accessKeyLabel, m_accessKeyField);

    m_secretLabel = makeRowLabel(QString(), group);
    m_secretField = new QLineEdit(group);
    m_secretField->setObjectName(QStringLiteral("secretField"));
    m_secretField->setEchoMode(QLineEdit::Password);
    m_form->addRow(m_secretLabel, m_secretField);

    m_portField = addField("portField", "Port");
    m_portField->setText(portText(m_port));

    m_initialPathField = addField("initialPathField", "Initial Path");
    m_initialPathField->setText(QStringLiteral("/"));

    connect(m_protocolPicker, &QComboBox::currentIndexChanged, this, &BookmarkEditorSheet::pickStorageProtocol);
    connect(m_nameField, &QLineEdit::textChanged, this, &BookmarkEditorSheet::updateSaveEnabled);
    connect(m_endpointField, &QLineEdit::textChanged, this, &BookmarkEditorSheet::updateSaveEnabled);
    connect(m_portField, &QLineEdit::editingFinished, this, &BookmarkEditorSheet::commitPortText);
    return group;
}

QLayout* BookmarkEditorSheet::buildKeychainNote()
{
    auto* note = new QHBoxLayout();
    note->setSpacing(noteSpacing);
    auto* lockIcon = new SymbolLabel(
        "lock.fill", noteIconSize,
        [](const QPalette& palette) {
            return UiColors::readable(UiColors::green(), Surface::of(palette, QPalette::Window), UiColors::Ink::symbol);
        },
        this);
    lockIcon->setObjectName(QStringLiteral("lockIcon"));
    note->addWidget(lockIcon, 0, Qt::AlignTop);
    m_keychainNote = new TintedLabel(
        TintedLabel::Tint::secondary,
        uiText("Credentials are stored exclusively in macOS Keychain — never plaintext on disk."), this);
    m_keychainNote->setObjectName(QStringLiteral("keychainNote"));
    m_keychainNote->setWordWrap(true);
    m_keychainNote->setFont(scaledFont(font(), 0.85, QFont::Normal));
    note->addWidget(m_keychainNote, 1);
    return note;
}

QWidget* BookmarkEditorSheet::buildErrorLine()
{
    m_errorLine = new TintedLabel(TintedLabel::Tint::red, {}, this);
    m_errorLine->setObjectName(QStringLiteral("errorLine"));
    m_errorLine->setWordWrap(true);
    m_errorLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_errorLine->setFont(scaledFont(font(), 0.85, QFont::Normal));
    m_errorLine->hide();
    return m_errorLine;
}

QLayout* BookmarkEditorSheet::buildButtons()
{
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    m_cancelButton = plainButton(uiText("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    buttons->addWidget(m_cancelButton);
    m_saveButton = plainButton(uiText("Save Bookmark"), this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setDefault(true);
    buttons->addWidget(m_saveButton);

    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_saveButton, &QPushButton::clicked, this, &BookmarkEditorSheet::save);
    return buttons;
}

void BookmarkEditorSheet::loadExistingBookmark()
{
    if (!m_existingBookmark) {
        return;
    }
    // Copied as stored: the kind-change rule does not run, and the secret stays in the keyring.
    const auto& bookmark = *m_existingBookmark;
    m_storageProtocol = bookmark.storageProtocol;
    m_protocolPicker->setCurrentIndex(static_cast<int>(bookmark.storageProtocol.kind()));
    m_nameField->setText(qString(bookmark.name));
    m_endpointField->setText(qString(bookmark.endpoint));
    m_regionField->setText(qString(bookmark.region));
    m_bucketField->setText(qString(bookmark.bucket));
    m_accessKeyField->setText(qString(bookmark.accessKeyOrUsername));
    setPort(bookmark.port);
    m_initialPathField->setText(qString(bookmark.initialPath));
    m_pathStyleToggle->setChecked(bookmark.usePathStyle);
}

void BookmarkEditorSheet::pickStorageProtocol(int index)
{
    if (index < 0 || index >= static_cast<int>(StorageProtocol::caseCount)) {
        return;
    }
    const auto kind = StorageProtocol::allCases()[static_cast<std::size_t>(index)];
    if (kind == m_storageProtocol) {
        return;
    }
    const auto left = m_storageProtocol;
    m_storageProtocol = kind;
    applyKindChangeRule(left, kind);
    showRowsForKind();
    fitHeight();
}

void BookmarkEditorSheet::applyKindChangeRule(StorageProtocol left, StorageProtocol kind)
{
    // Compared as typed: " auto" is the user's own region and stays. A region
    // that is still the default of the kind being left was not typed either:
    // the arrow keys pass through every kind between two, and each puts its own.
    const auto region = m_regionField->text();
    if (region.isEmpty() || region == QLatin1String("auto") || region == QLatin1String("us-east-1") ||
        region == qString(left.defaultRegion())) {
        m_regionField->setText(qString(kind.defaultRegion()));
    }
    setPort(kind == StorageProtocol::sftp ? sftpPort : defaultPort);
}

void BookmarkEditorSheet::showRowsForKind()
{
    const auto kind = m_storageProtocol;
    const bool s3 = kind.isS3Compatible();
    const bool credentials = usesCredentials(kind);
    // Hidden rows keep their values; save() takes them as they stand.
    const std::pair<QWidget*, bool> rows[] = {
        {m_regionField, s3},          {m_bucketField, s3},
        {m_pathStyleToggle, s3},      {m_accessKeyField, credentials},
        {m_secretField, credentials}, {m_portField, kind == StorageProtocol::sftp},
    };
    // Every row is shown before the kind's absent ones are hidden: Qt's form
    // layout, hiding a row while other rows are hidden, kept stale heights for
    // rows shown later (SFTP, WebDAV, then an S3 kind left the path-style
    // toggle squeezed to nothing, a blank gap in its place).
    for (const auto& [field, shown] : rows) {
        m_form->setRowVisible(field, true);
    }
    for (const auto& [field, shown] : rows) {
        m_form->setRowVisible(field, shown);
    }

    m_accessKeyLabel->setText(uiText(s3 ? "Access Key ID" : "Username"));
    m_secretLabel->setText(
        uiText(s3 ? "Secret Access Key (stored in macOS Keychain)" : "Password (stored in macOS Keychain)"));
    // The catalogue adapts the hints that name a macOS place.
    m_endpointField->setPlaceholderText(uiText(std::string(kind.defaultEndpointHint()).c_str()));
}

void BookmarkEditorSheet::setPort(std::int64_t port)
{
    m_port = port;
    m_portField->setText(portText(port));
}

void BookmarkEditorSheet::commitPortText()
{
    // The whole text counts once the user is done with it, not each keystroke
    // on the way. Text that is not a number leaves the port as it was and
    // shows it again; there is no range check.
    bool parsed = false;
    const auto value = QLocale().toLongLong(m_portField->text(), &parsed);
    setPort(parsed ? value : m_port);
}

bool BookmarkEditorSheet::canSave() const
{
    return !isBlank(m_nameField) && !isBlank(m_endpointField);
}

void BookmarkEditorSheet::updateSaveEnabled()
{
    m_saveButton->setEnabled(canSave());
}

void BookmarkEditorSheet::save()
{
    if (!canSave()) {
        return;
    }
    // Saving may come before the port field has told us it is done.
    commitPortText();
    ConnectionBookmark bookmark;
    bookmark.id = m_existingBookmark ? m_existingBookmark->id : Uuid::generate();
    bookmark.name = trimmingSpacesAndTabs(textOf(m_nameField));
    bookmark.storageProtocol = m_storageProtocol;
    bookmark.endpoint = trimmingSpacesAndTabs(textOf(m_endpointField));
    bookmark.region = trimmingSpacesAndTabs(textOf(m_regionField));
    bookmark.bucket = trimmingSpacesAndTabs(textOf(m_bucketField));
    bookmark.accessKeyOrUsername = trimmingSpacesAndTabs(textOf(m_accessKeyField));
    bookmark.port = m_port;
    const auto initialPath = textOf(m_initialPathField);
    bookmark.initialPath = initialPath.empty() ? std::string("/") : initialPath;
    bookmark.usePathStyle = m_pathStyleToggle->isChecked();
    if (m_existingBookmark) {
        // The form has no rows for these; an edit keeps them.
        bookmark.identityFilePath = m_existingBookmark->identityFilePath;
        bookmark.sandboxProfileKey = m_existingBookmark->sandboxProfileKey;
    }
    bookmark.createdAt = Date::now();

    // A secret left in the field of a kind that uses none is hidden from the
    // user; it must not end up in the keyring for a connection that never reads it.
    std::optional<std::string> secret;
    if (usesCredentials(m_storageProtocol) && !m_secretField->text().isEmpty()) {
        secret = textOf(m_secretField);
    }

    try {
        m_environment.appState.saveBookmark(bookmark, secret);
    } catch (const std::exception& error) {
        setErrorMessage(QString::fromStdString(errorDescription(error)));
        return;
    }
    accept();
}

void BookmarkEditorSheet::setErrorMessage(QString message)
{
    m_errorMessage = std::move(message);
    m_errorLine->setText(*m_errorMessage);
    m_errorLine->show();
    fitHeight();
}

void BookmarkEditorSheet::applyPalette()
{
    const auto base = palette();

    // The prominent look: filled with the accent while enabled; a disabled
    // button keeps the palette's own disabled colours.
    auto savePalette = m_saveButton->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        savePalette.setColor(group, QPalette::Button, UiColors::accent(base));
        savePalette.setColor(group, QPalette::ButtonText, UiColors::textOnAccent(base));
    }
    m_saveButton->setPalette(savePalette);

    const auto iconColor = base.color(QPalette::ButtonText);
    for (int index = 0; index < m_protocolPicker->count(); ++index) {
        const auto kind = StorageProtocol::allCases()[static_cast<std::size_t>(index)];
        m_protocolPicker->setItemIcon(index, SymbolIcons::tinted(kind.systemImage(), iconColor));
    }
}

void BookmarkEditorSheet::fitHeight()
{
    // The sheet is as tall as its rows: a kind with fewer rows gives a shorter sheet.
    // Rows hidden a moment ago still count until the layouts forget their sizes.
    auto* stack = layout();
    m_form->invalidate();
    m_form->parentWidget()->updateGeometry();
    stack->invalidate();
    stack->activate();
    const int height =
        stack->hasHeightForWidth() ? stack->totalHeightForWidth(sheetWidth) : stack->totalSizeHint().height();
    setFixedHeight(height);
}

} // namespace quillmark
