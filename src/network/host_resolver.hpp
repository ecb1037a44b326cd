#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <sys/socket.h>

namespace quillmark {

// Turns a host name into the addresses to connect to. resolve() may block for
// as long as the name service takes; callers that keep a deadline run it on a
// thread they can leave behind, so an implementation must not depend on its
// caller still waiting.
class HostResolver {
public:
    struct Address {
        int family = AF_UNSPEC;
        int protocol = 0;
        sockaddr_storage storage{};
        socklen_t length = 0;
    };

    // Either addresses, in the order to try them, or the reason there are none.
    struct Resolution {
        std::vector<Address> addresses;
        std::string failure;
    };

    virtual ~HostResolver() = default;

    virtual Resolution resolve(const std::string& host, std::uint16_t port) const = 0;

    // The system's name service (getaddrinfo), for TCP.
    static std::shared_ptr<const HostResolver> system();
};

} // namespace quillmark
