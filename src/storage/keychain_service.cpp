#include "storage/keychain_service.hpp"

#include <memory>

#include <libsecret/secret.h>

#include "storage/unicode_text.hpp"

namespace quillmark {

namespace {

// Items are identified by service and account alone: the schema's name is not
// matched, so items another Secret Service client stored for the same service
// and account are found, replaced and deleted too.
const SecretSchema* credentialSchema()
{
    static const SecretSchema schema = {
        "com.quillmark.Credential",
        SECRET_SCHEMA_DONT_MATCH_NAME,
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

struct SecretValueDeleter {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, SecretValueDeleter>;

struct GObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using ServicePtr = std::unique_ptr<SecretService, GObjectDeleter>;

struct ItemListDeleter {
    void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
using ItemListPtr = std::unique_ptr<GList, ItemListDeleter>;

struct HashTableDeleter {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using AttributesPtr = std::unique_ptr<GHashTable, HashTableDeleter>;

[[noreturn]] void throwFailure(const ErrorPtr& error, const char* fallback)
{
    // A failure without an error object (a locked keyring that cannot be
    // unlocked without a prompt) still reports a status.
    const std::int32_t code = error ? static_cast<std::int32_t>(error->code) : -1;
    throw KeychainService::KeychainError::osStatus(code, error ? error->message : fallback);
}

AttributesPtr attributesFor(const std::string& service, const std::string& account)
{
    AttributesPtr attributes(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    g_hash_table_insert(attributes.get(), g_strdup("service"), g_strdup(service.c_str()));
    g_hash_table_insert(attributes.get(), g_strdup("account"), g_strdup(account.c_str()));
    return attributes;
}

// The whole secret, NUL bytes included: the value carries its own length.
ValuePtr valueOf(const std::string& secret)
{
    return ValuePtr(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
}

// The Secret Service and the items it holds for a service and account.
struct FoundItems {
    ServicePtr service;
    ItemListPtr items;
};

// Throws when the Secret Service cannot be reached or searched.
FoundItems searchItems(const std::string& serviceName, const std::string& account, SecretSearchFlags flags)
{
    GError* rawError = nullptr;
    ServicePtr service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &rawError));
    ErrorPtr error(rawError);
    if (!service) {
        throwFailure(error, "the Secret Service is not available");
    }
    const auto attributes = attributesFor(serviceName, account);
    rawError = nullptr;
    ItemListPtr items(
        secret_service_search_sync(service.get(), credentialSchema(), attributes.get(), flags, nullptr, &rawError));
    error.reset(rawError);
    if (error) {
        throwFailure(error, "the keyring could not be searched");
    }
    return {std::move(service), std::move(items)};
}

// The secret as text; absent when it is not UTF-8.
std::optional<std::string> textOf(const ValuePtr& value)
{
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    std::string secret(bytes, length);
    if (!isValidUTF8(secret)) {
        return std::nullopt;
    }
    return secret;
}

} // namespace

KeychainService::KeychainError::KeychainError(std::int32_t status, std::string detail)
    : m_status(status), m_detail(std::move(detail)),
      m_description("The system keyring refused the operation (code " + std::to_string(status) + ").")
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
    const auto [service, items] = searchItems(m_serviceName, account, SECRET_SEARCH_ALL);
    const auto attributes = attributesFor(m_serviceName, account);
    GError* rawError = nullptr;
    ErrorPtr error;
    const auto value = valueOf(secret);
    if (!items) {
        rawError = nullptr;
        const gboolean stored =
            secret_service_store_sync(service.get(), credentialSchema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                      (m_serviceName + " " + account).c_str(), value.get(), nullptr, &rawError);
        error.reset(rawError);
        if (!stored || error) {
            throwFailure(error, "the keyring refused the item");
        }
        return;
    }
    // Setting the secret of the existing item replaces it in one step, so the
    // old secret survives a failed save. Items beside it (stored twice, or by
    // another client) go, so that no reader is left with a stale secret.
    auto* kept = SECRET_ITEM(items->data);
    rawError = nullptr;
    const gboolean replaced = secret_item_set_secret_sync(kept, value.get(), nullptr, &rawError);
    error.reset(rawError);
    if (!replaced || error) {
        throwFailure(error, "the keyring refused the item");
    }
    for (GList* other = items->next; other != nullptr; other = other->next) {
        rawError = nullptr;
        const gboolean deleted = secret_item_delete_sync(SECRET_ITEM(other->data), nullptr, &rawError);
        error.reset(rawError);
        if (!deleted || error) {
            throwFailure(error, "a second item of the bookmark could not be removed");
        }
    }
}

std::optional<std::string> KeychainService::loadSecret(const Uuid& bookmarkID) const
{
    const auto account = bookmarkID.uuidString();
    GError* rawError = nullptr;
    const ValuePtr value(secret_password_lookup_binary_sync(
        credentialSchema(), nullptr, &rawError, "service", m_serviceName.c_str(), "account", account.c_str(), nullptr));
    const ErrorPtr error(rawError);
    if (error || !value) {
        return std::nullopt;
    }
    return textOf(value);
}

std::optional<std::string> KeychainService::readSecret(const Uuid& bookmarkID) const
{
    // Locked items are found too: one that stays locked (no unlock prompt,
    // or the user declined it) is reported instead of read as no item.
    const auto found = searchItems(m_serviceName, bookmarkID.uuidString(),
                                   static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK));
    const auto& items = found.items;
    if (!items) {
        return std::nullopt;
    }
    // The item a save replaces is the one read.
    auto* item = SECRET_ITEM(items->data);
    if (secret_item_get_locked(item)) {
        throwFailure(nullptr, "the keyring is locked");
    }
    GError* rawError = nullptr;
    const gboolean loaded = secret_item_load_secret_sync(item, nullptr, &rawError);
    const ErrorPtr error(rawError);
    const ValuePtr value(loaded && !error ? secret_item_get_secret(item) : nullptr);
    if (!value) {
        throwFailure(error, "the item could not be read");
    }
    return textOf(value);
}

void KeychainService::deleteSecret(const Uuid& bookmarkID) const
{
    const auto account = bookmarkID.uuidString();
    GError* rawError = nullptr;
    // Clears every item of the service and account, whoever stored it.
    secret_password_clear_sync(credentialSchema(), nullptr, &rawError, "service", m_serviceName.c_str(), "account",
                               account.c_str(), nullptr);
    const ErrorPtr error(rawError); // failures are deliberately ignored
}

} // namespace quillmark
