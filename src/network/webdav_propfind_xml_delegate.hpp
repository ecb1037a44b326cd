#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/date.hpp"
#include "storage/storage_item.hpp"

namespace quillmark {

// Collects the entries of one depth-1 PROPFIND answer as the parser reports
// elements opening and closing. Element names are compared without prefix
// and case, whatever their namespace: servers differ (D:, d:, lp1:, none).
// Items keep the server's absolute, percent-decoded paths.
class WebDAVPropfindXMLDelegate {
public:
    // requestedPath is the listed folder's decoded path; its own entry is left out.
    explicit WebDAVPropfindXMLDelegate(const std::string& requestedPath);

    // name is the element's local name.
    void didStartElement(std::string_view name);
    void foundCharacters(std::string_view text) { m_buffer.append(text); }
    void didEndElement(std::string_view name);

    std::vector<StorageItem> takeItems() { return std::move(m_items); }

    // With a leading "/" and no trailing "/" (except "/" itself). Decodes and
    // trims nothing: the href's text is trimmed and then decoded once before
    // this, so an encoded space that ends a name stays part of it.
    static std::string normalize(std::string_view path);
    // "Tue, 15 Nov 1994 08:12:31 GMT" or "1994-11-15T08:12:31Z" (or with a
    // "+hh:mm" offset); anything else gives no date.
    static std::optional<Date> parseHTTPDate(std::string_view text);

private:
    void appendCurrentItemIfValid();

    const std::string m_requestedPath;
    std::vector<StorageItem> m_items;
    bool m_inResponse = false;
    bool m_inResourceType = false;
    std::string m_buffer;
    std::string m_href;
    std::string m_displayName;
    std::int64_t m_contentLength = 0;
    std::optional<Date> m_lastModified;
    std::optional<std::string> m_etag;
    bool m_isCollection = false;
};

} // namespace quillmark
