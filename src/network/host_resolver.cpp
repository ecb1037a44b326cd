/*
 * Resolves a host and port through getaddrinfo and copies each usable result into a list of plain
 * address values. The C result list is freed on return, so nothing handed back points into it. The
 * resolver keeps no state, and system() hands the same instance to its callers.
 */
#include "network/host_resolver.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <netdb.h>

namespace quillmark {

namespace {

struct AddressInfoDeleter {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

class SystemHostResolver final : public HostResolver {
public:
    Resolution resolve(const std::string& host, std::uint16_t port) const override
    {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV;
        addrinfo* raw = nullptr;
        const int status = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &raw);
        const std::unique_ptr<addrinfo, AddressInfoDeleter> list(raw);
        Resolution resolution;
        if (status != 0) {
            // EAI_SYSTEM means that the reason is in errno, which gai_strerror would not tell.
            resolution.failure = status == EAI_SYSTEM ? std::system_category().message(errno) : gai_strerror(status);
            return resolution;
        }
        for (const addrinfo* entry = list.get(); entry != nullptr; entry = entry->ai_next) {
            // The copy below must fit into sockaddr_storage; a longer address is skipped.
            if (entry->ai_addrlen > sizeof(sockaddr_storage)) {
                continue;
            }
            Address address;
            address.family = entry->ai_family;
            address.protocol = entry->ai_protocol;
            address.length = entry->ai_addrlen;
            std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
            resolution.addresses.push_back(address);
        }
        // Success with every entry skipped still needs a reason, since callers expect either
        // addresses or a failure.
        if (resolution.addresses.empty()) {
            resolution.failure = gai_strerror(EAI_NONAME);
        }
        return resolution;
    }
};

} // namespace

std::shared_ptr<const HostResolver> HostResolver::system()
{
    static const auto shared = std::make_shared<const SystemHostResolver>();
    return shared;
}

} // namespace quillmark
