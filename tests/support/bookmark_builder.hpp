/*
 * Builds ConnectionBookmark values through chained setters. The constructor fills in the defaults,
 * each setter overwrites one field through the private set() and returns the same builder, and
 * build() or the implicit conversion copies the result out. Setters may come in any order; when
 * one is called twice, the last value stands.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "storage/connection_bookmark.hpp"
#include "storage/date.hpp"
#include "storage/storage_protocol.hpp"
#include "storage/uuid.hpp"

namespace quillmark::test {

// A saved connection for a test, with only the fields the test cares about
// spelt out: a fresh id, opened at "/", made at a fixed date, the rest empty.
//   const ConnectionBookmark media = BookmarkBuilder(StorageProtocol::awsS3).name("media").bucket("media");
class BookmarkBuilder {
public:
    // The id is drawn once per builder, so two bookmarks built from the same builder share it
    // unless id() is called in between.
    explicit BookmarkBuilder(StorageProtocol kind)
    {
        m_bookmark.id = Uuid::generate();
        m_bookmark.storageProtocol = kind;
        m_bookmark.initialPath = "/";
        m_bookmark.createdAt = Date::fromTimeIntervalSinceReferenceDate(700000000);
    }

    BookmarkBuilder& id(Uuid value) { return set(&ConnectionBookmark::id, std::move(value)); }
    BookmarkBuilder& name(std::string value) { return set(&ConnectionBookmark::name, std::move(value)); }
    BookmarkBuilder& endpoint(std::string value) { return set(&ConnectionBookmark::endpoint, std::move(value)); }
    BookmarkBuilder& region(std::string value) { return set(&ConnectionBookmark::region, std::move(value)); }
    BookmarkBuilder& bucket(std::string value) { return set(&ConnectionBookmark::bucket, std::move(value)); }
    BookmarkBuilder& user(std::string value) { return set(&ConnectionBookmark::accessKeyOrUsername, std::move(value)); }
    BookmarkBuilder& port(std::int64_t value) { return set(&ConnectionBookmark::port, value); }
    BookmarkBuilder& initialPath(std::string value) { return set(&ConnectionBookmark::initialPath, std::move(value)); }
    BookmarkBuilder& usePathStyle(bool value) { return set(&ConnectionBookmark::usePathStyle, value); }
    BookmarkBuilder& identityFilePath(std::string value)
    {
        return set(&ConnectionBookmark::identityFilePath, std::optional<std::string>(std::move(value)));
    }
    BookmarkBuilder& sandboxProfileKey(std::string value)
    {
        return set(&ConnectionBookmark::sandboxProfileKey, std::optional<std::string>(std::move(value)));
    }
    BookmarkBuilder& createdAt(double sinceReferenceDate)
    {
        // Picks the Date overload below, which does the storing.
        return createdAt(Date::fromTimeIntervalSinceReferenceDate(sinceReferenceDate));
    }
    BookmarkBuilder& createdAt(Date value) { return set(&ConnectionBookmark::createdAt, value); }

    // Returns a copy, so the builder can be changed further without touching bookmarks already
    // built.
    ConnectionBookmark build() const { return m_bookmark; }
    // Implicit on purpose: a chain of setters can initialise a ConnectionBookmark or be passed as
    // one without build().
    operator ConnectionBookmark() const { return m_bookmark; }

private:
    // Takes a pointer to the member to write. Field and Value are deduced separately, so the value
    // may have any type assignable to the field, and a moved argument is moved on rather than
    // copied.
    template <typename Field, typename Value> BookmarkBuilder& set(Field ConnectionBookmark::*field, Value&& value)
    {
        m_bookmark.*field = std::forward<Value>(value);
        return *this;
    }

    ConnectionBookmark m_bookmark;
};

} // namespace quillmark::test
