#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "storage/byte_buffer.hpp"
#include "storage/directory_listing.hpp"
#include "storage/memory_bound.hpp"
#include "storage/storage_item.hpp"

namespace quillmark {

// The contract every backend implements. Operations block the calling thread,
// are safe to call from several threads at once, and throw
// StorageClientError, TransportError, std::filesystem::filesystem_error or,
// when the stop token is triggered, OperationCancelled.
//
// Paths begin with "/"; "/" is the connection's root. A folder path may be
// given with or without its final "/"; both name the same folder.
class StorageClient {
public:
    virtual ~StorageClient() = default;

    // The entries directly inside the folder, without a ".." row.
    virtual std::vector<StorageItem> listDirectory(const std::string& path, std::stop_token stop) const = 0;
    // The same entries, and whether the listing reached the folder's end. A
    // backend that can stop early (at a request cap) overrides it.
    virtual DirectoryListing listDirectoryWithCompleteness(const std::string& path, std::stop_token stop) const
    {
        return DirectoryListing{listDirectory(path, std::move(stop)), true};
    }
    // The whole content of the file at an item's path as listed.
    virtual ByteBuffer download(const std::string& path, std::stop_token stop) const = 0;
    // The same content, refused with the bound's refusal when it would not
    // fit. A backend that reads from a disk or a network overrides it to
    // refuse before reading, or as soon as the content outgrows the bound;
    // this one suits backends whose objects are in memory already.
    virtual ByteBuffer downloadWithin(const std::string& path, const MemoryBound& bound, std::stop_token stop) const
    {
        auto data = download(path, std::move(stop));
        bound.check(static_cast<std::int64_t>(data.size()));
        return data;
    }
    // Creates the file or replaces its whole content; contentType is a hint.
    virtual void upload(const ByteBuffer& data, const std::string& path, const std::optional<std::string>& contentType,
                        std::stop_token stop) const = 0;
    virtual void createDirectory(const std::string& path, std::stop_token stop) const = 0;
    // Removes the file or folder.
    virtual void deletePath(const std::string& path, std::stop_token stop) const = 0;
    // A link through which anyone can GET the file until it expires.
    virtual std::string generatePresignedURL(const std::string& path, std::int64_t expiresIn,
                                             std::stop_token stop) const = 0;
};

} // namespace quillmark
