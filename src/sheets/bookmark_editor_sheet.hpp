#pragma once

#include <cstdint>
#include <optional>

#include <QDialog>
#include <QString>

#include "storage/connection_bookmark.hpp"
#include "storage/storage_protocol.hpp"
#include "widgets/workspace_environment.hpp"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;

namespace quillmark {

// Adds a connection bookmark or edits one: a form whose rows follow the
// connection kind. Saving hands the record and the typed secret to the
// workspace, which keeps the secret in the system keyring; a stored secret is
// never read back into the form.
class BookmarkEditorSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 520;

    BookmarkEditorSheet(const WorkspaceEnvironment& environment, std::optional<ConnectionBookmark> existingBookmark,
                        QWidget* parent = nullptr);

    StorageProtocol storageProtocol() const { return m_storageProtocol; }
    std::int64_t port() const { return m_port; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    bool canSave() const;

    // Builds the bookmark from the form and saves it with the typed secret;
    // closes the sheet, or shows the error in the red line and stays open.
    void save();

private:
    void buildLayout();
    QWidget* buildForm();
    // The lock and the line on where the secret is kept.
    QLayout* buildKeychainNote();
    QWidget* buildErrorLine();
    QLayout* buildButtons();
    void loadExistingBookmark();
    // The user picked a kind in the picker.
    void pickStorageProtocol(int index);
    // Region and port follow the new kind unless the user typed a region of their own.
    void applyKindChangeRule(StorageProtocol left, StorageProtocol kind);
    void showRowsForKind();
    void setPort(std::int64_t port);
    // Reads the port field's text into the port.
    void commitPortText();
    void setErrorMessage(QString message);
    void updateSaveEnabled();
    void applyPalette();
    void fitHeight();

    const WorkspaceEnvironment& m_environment;
    const std::optional<ConnectionBookmark> m_existingBookmark;

    StorageProtocol m_storageProtocol = StorageProtocol::cloudflareR2;
    std::int64_t m_port = 443;
    std::optional<QString> m_errorMessage;

    QFormLayout* m_form = nullptr;
    QLineEdit* m_nameField = nullptr;
    QComboBox* m_protocolPicker = nullptr;
    QLineEdit* m_endpointField = nullptr;
    QLineEdit* m_regionField = nullptr;
    QLineEdit* m_bucketField = nullptr;
    QCheckBox* m_pathStyleToggle = nullptr;
    QLabel* m_accessKeyLabel = nullptr;
    QLineEdit* m_accessKeyField = nullptr;
    QLabel* m_secretLabel = nullptr;
    QLineEdit* m_secretField = nullptr;
    QLineEdit* m_portField = nullptr;
    QLineEdit* m_initialPathField = nullptr;
    QLabel* m_keychainNote = nullptr;
    QLabel* m_errorLine = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_saveButton = nullptr;
};

} // namespace quillmark
