#include "network/s3_xml_parser.hpp"

#include <algorithm>
#include <climits>
#include <memory>
#include <string_view>

#include <expat.h>

#include "network/list_buckets_xml_delegate.hpp"
#include "network/list_objects_v2_xml_delegate.hpp"
#include "storage/storage_client_error.hpp"

namespace quillmark {

namespace {

struct ParserDeleter {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using ParserHandle = std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter>;

template <typename Delegate> void XMLCALL startElement(void* userData, const XML_Char* name, const XML_Char**)
{
    static_cast<Delegate*>(userData)->didStartElement(name);
}

template <typename Delegate> void XMLCALL endElement(void* userData, const XML_Char* name)
{
    static_cast<Delegate*>(userData)->didEndElement(name);
}

template <typename Delegate> void XMLCALL characterData(void* userData, const XML_Char* text, int length)
{
    static_cast<Delegate*>(userData)->foundCharacters(std::string_view(text, static_cast<std::size_t>(length)));
}

// A listing never refers to outside documents; one that does is not read.
int XMLCALL refuseExternalEntity(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
{
    return XML_STATUS_ERROR;
}

// Runs expat over the whole body, reporting to the delegate. Namespace
// processing is off, so element names are compared as written.
template <typename Delegate>
void parseWith(Delegate& delegate, std::span<const std::uint8_t> data, const char* invalidText)
{
    const ParserHandle parser(XML_ParserCreate(nullptr));
    if (!parser) {
        throw StorageClientError::parseError(invalidText);
    }
    XML_SetUserData(parser.get(), &delegate);
    XML_SetElementHandler(parser.get(), startElement<Delegate>, endElement<Delegate>);
    XML_SetCharacterDataHandler(parser.get(), characterData<Delegate>);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetExternalEntityRefHandler(parser.get(), refuseExternalEntity);

    // expat takes int lengths: hand over very large bodies in pieces.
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
        return;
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

} // namespace

std::vector<StorageItem> S3XMLParser::parseListBuckets(std::span<const std::uint8_t> data)
{
    if (data.empty()) {
        throw StorageClientError::parseError("Empty S3 ListBuckets XML response");
    }
    ListBucketsXMLDelegate delegate;
    parseWith(delegate, data, "Invalid S3 ListBuckets XML");
    return delegate.takeItems();
}

S3XMLParser::ListObjectsV2Page S3XMLParser::parseListObjectsV2Page(std::span<const std::uint8_t> data,
                                                                   const std::string& currentPrefix,
                                                                   const std::string& pathRoot)
{
    if (data.empty()) {
        throw StorageClientError::parseError("Empty S3 ListObjectsV2 XML response");
    }
    ListObjectsV2XMLDelegate delegate(currentPrefix, pathRoot);
    parseWith(delegate, data, "Invalid S3 ListObjectsV2 XML");
    return delegate.takePage();
}

} // namespace quillmark
