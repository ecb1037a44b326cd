#include "storage/keychain_service.hpp"

#include <memory>

#include <libsecret/secret.h>

namespace quillmark {

namespace {

const SecretSchema* credentialSchema()
{
    static const SecretSchema schema = {
        "com.quillmark.Credential",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SecretSchemaAttributeType(0)},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &schema;
}

struct GErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct SecretDeleter {
    void operator()(gchar* secret) const { secret_password_free(secret); }
};
using SecretPtr = std::unique_ptr<gchar, SecretDeleter>;

} // namespace

KeychainService::KeychainError::KeychainError(std::int32_t status, std::string detail)
    : m_status(status), m_detail(std::move(detail)),
      m_description("Keychain operation failed (OSStatus " + std::to_string(status) + ").")
{
}

KeychainService::KeychainError KeychainService::KeychainError::osStatus(std::int32_t status, std::string detail)
{
    return KeychainError(status, std::move(detail));
}

KeychainService::KeychainService(std::string serviceName) : m_serviceName(std::move(serviceName))
{
}

KeychainService& KeychainService::shared()
{
    static KeychainService instance(sharedServiceName);
    return instance;
}

void KeychainService::saveSecret(const std::string& secret, const Uuid& bookmarkID) const
{
    const auto account = bookmarkID.uuidString();
    if (secret.empty()) {
        deleteSecret(bookmarkID);
        return;
    }
    // Storing with the same attributes replaces the existing item atomically,
    // so the old secret survives a failed save.
    GError* rawError = nullptr;
    const gboolean stored = secret_password_store_sync(
        credentialSchema(), SECRET_COLLECTION_DEFAULT, (m_serviceName + " " + account).c_str(), secret.c_str(), nullptr,
        &rawError, "service", m_serviceName.c_str(), "account", account.c_str(), nullptr);
    const ErrorPtr error(rawError);
    if (!stored || error) {
        // A failure without an error object (a locked keyring that cannot be
        // unlocked without a prompt) still reports a status.
        const std::int32_t code = error ? static_cast<std::int32_t>(error->code) : -1;
        throw KeychainError::osStatus(code, error ? error->message : "the keyring refused the item");
    }
}

std::optional<std::string> KeychainService::loadSecret(const Uuid& bookmarkID) const
{
    const auto account = bookmarkID.uuidString();
    GError* rawError = nullptr;
    const SecretPtr secret(secret_password_lookup_sync(credentialSchema(), nullptr, &rawError, "service",
                                                       m_serviceName.c_str(), "account", account.c_str(), nullptr));
    const ErrorPtr error(rawError);
    if (error || !secret) {
        return std::nullopt;
    }
    if (!g_utf8_validate(secret.get(), -1, nullptr)) {
        return std::nullopt;
    }
    return std::string(secret.get());
}

void KeychainService::deleteSecret(const Uuid& bookmarkID) const
{
    const auto account = bookmarkID.uuidString();
    GError* rawError = nullptr;
    secret_password_clear_sync(credentialSchema(), nullptr, &rawError, "service", m_serviceName.c_str(), "account",
                               account.c_str(), nullptr);
    const ErrorPtr error(rawError); // failures are deliberately ignored
}

} // namespace quillmark
