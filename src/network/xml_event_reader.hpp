#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace quillmark {

// Runs expat over a whole response body and reports each element's start and
// end and its character data to a delegate (didStartElement, foundCharacters,
// didEndElement). Documents that name outside entities are refused; nothing
// is ever fetched.
class XMLEventReader {
public:
    enum class Names {
        asWritten, // namespace processing off: "D:href" stays "D:href"
        local,     // namespaces resolved, the local part reported: "href"
    };

    // Throws StorageClientError::parseError with expat's description and
    // position, or with invalidText when expat gives none.
    template <typename Delegate>
    static void read(std::span<const std::uint8_t> data, Delegate& delegate, Names names, const char* invalidText)
    {
        read(data, Events{&delegate, &started<Delegate>, &found<Delegate>, &ended<Delegate>}, names, invalidText);
    }

private:
    struct Events {
        void* delegate;
        void (*didStartElement)(void*, std::string_view);
        void (*foundCharacters)(void*, std::string_view);
        void (*didEndElement)(void*, std::string_view);
    };

    template <typename Delegate> static void started(void* delegate, std::string_view name)
    {
        static_cast<Delegate*>(delegate)->didStartElement(name);
    }
    template <typename Delegate> static void found(void* delegate, std::string_view text)
    {
        static_cast<Delegate*>(delegate)->foundCharacters(text);
    }
    template <typename Delegate> static void ended(void* delegate, std::string_view name)
    {
        static_cast<Delegate*>(delegate)->didEndElement(name);
    }

    static void read(std::span<const std::uint8_t> data, const Events& events, Names names, const char* invalidText);
};

} // namespace quillmark
