/*
 * Runs one listing body through the event reader into a delegate that lives for this call only,
 * then moves the collected entries out.
 */
#include "network/webdav_xml_parser.hpp"

#include "network/webdav_propfind_xml_delegate.hpp"
#include "network/xml_event_reader.hpp"
#include "storage/storage_client_error.hpp"

namespace quillmark {

std::vector<StorageItem> WebDAVXMLParser::parsePropfind(std::span<const std::uint8_t> data,
                                                        const std::string& requestedPath)
{
    // Even a folder without entries is answered with a root element, so zero bytes are an error
    // here, not an empty list.
    if (data.empty()) {
        throw StorageClientError::parseError("Empty WebDAV PROPFIND XML response");
    }
    WebDAVPropfindXMLDelegate delegate(requestedPath);
    XMLEventReader::read(data, delegate, XMLEventReader::Names::local, "Invalid WebDAV PROPFIND XML");
    return delegate.takeItems();
}

} // namespace quillmark
