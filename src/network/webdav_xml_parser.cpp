#include "network/webdav_xml_parser.hpp"

#include <algorithm>
#include <memory>
#include <string_view>
#include <type_traits>

#include <expat.h>

#include "network/webdav_propfind_xml_delegate.hpp"
#include "storage/storage_client_error.hpp"

namespace quillmark {

namespace {

// Expat reports a namespaced name as "URI<separator>local"; this byte cannot
// occur in an XML document, so the local name is what follows the last one.
constexpr char namespaceSeparator = '\x01';

struct ParserDeleter {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using ParserHandle = std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter>;

std::string_view localName(const XML_Char* name)
{
    std::string_view text(name);
    if (const auto separator = text.rfind(namespaceSeparator); separator != std::string_view::npos) {
        text.remove_prefix(separator + 1);
    }
    return text;
}

void XMLCALL startElement(void* userData, const XML_Char* name, const XML_Char**)
{
    static_cast<WebDAVPropfindXMLDelegate*>(userData)->didStartElement(localName(name));
}

void XMLCALL endElement(void* userData, const XML_Char* name)
{
    static_cast<WebDAVPropfindXMLDelegate*>(userData)->didEndElement(localName(name));
}

void XMLCALL characterData(void* userData, const XML_Char* text, int length)
{
    static_cast<WebDAVPropfindXMLDelegate*>(userData)->foundCharacters(
        std::string_view(text, static_cast<std::size_t>(length)));
}

// A listing never needs an outside document; one that names one is not read.
int XMLCALL refuseExternalEntity(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
{
    return XML_STATUS_ERROR;
}

} // namespace

std::vector<StorageItem> WebDAVXMLParser::parsePropfind(std::span<const std::uint8_t> data,
                                                        const std::string& requestedPath)
{
    if (data.empty()) {
        throw StorageClientError::parseError("Empty WebDAV PROPFIND XML response");
    }
    constexpr const char* invalidText = "Invalid WebDAV PROPFIND XML";
    WebDAVPropfindXMLDelegate delegate(requestedPath);
    const ParserHandle parser(XML_ParserCreateNS(nullptr, namespaceSeparator));
    if (!parser) {
        throw StorageClientError::parseError(invalidText);
    }
    XML_SetUserData(parser.get(), &delegate);
    XML_SetElementHandler(parser.get(), startElement, endElement);
    XML_SetCharacterDataHandler(parser.get(), characterData);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetExternalEntityRefHandler(parser.get(), refuseExternalEntity);

    // Expat takes int lengths: very large bodies go in pieces.
    constexpr std::size_t pieceSize = std::size_t{1} << 30;
    auto rest = data;
    bool ok = true;
    do {
        const auto length = std::min(rest.size(), pieceSize);
        const bool isFinal = length == rest.size();
        ok = XML_Parse(parser.get(), reinterpret_cast<const char*>(rest.data()), static_cast<int>(length),
                       isFinal ? XML_TRUE : XML_FALSE) == XML_STATUS_OK;
        rest = rest.subspan(length);
    } while (ok && !rest.empty());
    if (ok) {
        return delegate.takeItems();
    }

    const auto code = XML_GetErrorCode(parser.get());
    const XML_LChar* description = code != XML_ERROR_NONE ? XML_ErrorString(code) : nullptr;
    if (description == nullptr) {
        throw StorageClientError::parseError(invalidText);
    }
    throw StorageClientError::parseError(std::string(description) + " at line " +
                                         std::to_string(XML_GetCurrentLineNumber(parser.get())) + ", column " +
                                         std::to_string(XML_GetCurrentColumnNumber(parser.get())));
}

} // namespace quillmark
