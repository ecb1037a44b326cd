/*
 * Zeroes memory through OpenSSL's cleanse call; a null pointer or zero size does nothing.
 */
#include "workspace/wiping_allocator.hpp"

#include <openssl/crypto.h>

namespace quillmark {

void wipeBytes(void* data, std::size_t size) noexcept
{
    if (data != nullptr && size > 0) {
        OPENSSL_cleanse(data, size);
    }
}

} // namespace quillmark
