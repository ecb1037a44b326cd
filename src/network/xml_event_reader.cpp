/*
 * Bridges expat's C callbacks to a delegate of any type. The public template packs the delegate's
 * address and three forwarding functions into an Events record, so that the expat code is compiled
 * once, here. For each document a parser is created, given a session as user data and fed the
 * bytes; the handlers then call the delegate synchronously, in document order. A syntax error
 * surfaces only after earlier elements were reported, so a delegate may hold partial results when
 * the call throws.
 */
#include "network/xml_event_reader.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>

#include <expat.h>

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

// What expat hands back to each handler. It is a template because Events is private to
// XMLEventReader and cannot be named at this scope. It only points at the caller's record, which
// must outlive the parse.
template <typename Events> struct Session {
    const Events* events;
    bool localNames;

    std::string_view name(const XML_Char* raw) const
    {
        std::string_view text(raw);
        if (localNames) {
            // With namespaces on, "DAV:\x01href" gives "href"; a name in no namespace carries no
            // separator and passes whole.
            if (const auto separator = text.rfind(namespaceSeparator); separator != std::string_view::npos) {
                text.remove_prefix(separator + 1);
            }
        }
        return text;
    }
};

// A document never needs an outside one; one that names one is not read.
int XMLCALL refuseExternalEntity(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
{
    // This status makes expat stop, so XML_Parse fails and the whole document is given up instead
    // of the reference being skipped.
    return XML_STATUS_ERROR;
}

} // namespace

void XMLEventReader::read(std::span<const std::uint8_t> data, const Events& events, Names names,
                          const char* invalidText)
{
    using ReadSession = Session<Events>;
    const bool localNames = names == Names::local;
    const ParserHandle parser(localNames ? XML_ParserCreateNS(nullptr, namespaceSeparator) : XML_ParserCreate(nullptr));
    // A null parser means expat could not allocate one; there is no error code to describe yet,
    // hence the caller's text.
    if (!parser) {
        throw StorageClientError::parseError(invalidText);
    }
    // A local is enough for the user data, since handlers run only inside the XML_Parse calls
    // below.
    ReadSession session{&events, localNames};
    XML_SetUserData(parser.get(), &session);
    XML_SetElementHandler(
        parser.get(),
        [](void* userData, const XML_Char* name, const XML_Char**) {
            const auto& s = *static_cast<ReadSession*>(userData);
            s.events->didStartElement(s.events->delegate, s.name(name));
        },
        [](void* userData, const XML_Char* name) {
            const auto& s = *static_cast<ReadSession*>(userData);
            s.events->didEndElement(s.events->delegate, s.name(name));
        });
    XML_SetCharacterDataHandler(parser.get(), [](void* userData, const XML_Char* text, int length) {
        const auto& s = *static_cast<ReadSession*>(userData);
        s.events->foundCharacters(s.events->delegate, std::string_view(text, static_cast<std::size_t>(length)));
    });
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetExternalEntityRefHandler(parser.get(), refuseExternalEntity);

    // expat takes int lengths: very large bodies go in pieces.
    constexpr std::size_t pieceSize = std::size_t{1} << 30;
    auto rest = data;
    bool ok = true;
    // The body runs at least once, so empty data still makes a final call and expat can report the
    // missing root element. With 2^30 + 5 bytes the first piece is not final and the second, of 5
    // bytes, is; exactly 2^30 bytes make one final piece.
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

} // namespace quillmark
