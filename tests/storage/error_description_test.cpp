#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "storage/error_description.hpp"
#include "storage/keychain_service.hpp"
#include "storage/storage_client_error.hpp"
#include "storage/transport_error.hpp"

namespace quillmark {
namespace {

namespace fs = std::filesystem;

std::string describe(const std::exception& error)
{
    return errorDescription(error);
}

TEST(ErrorDescription, TheProjectsOwnErrorsKeepTheirTexts)
{
    EXPECT_EQ(describe(StorageClientError::notFound("No object at /a.")),
              StorageClientError::notFound("No object at /a.").what());
    EXPECT_EQ(describe(TransportError("Could not resolve host: nowhere.invalid")),
              "Could not resolve host: nowhere.invalid");
    const auto keychain = KeychainService::KeychainError::osStatus(4, "locked");
    EXPECT_EQ(describe(keychain), keychain.errorDescription());
}

TEST(ErrorDescription, AFileSystemErrorNamesTheFileAndTheSystemsReason)
{
    struct Case {
        const char* what;
        const char* path;
        std::errc code;
        const char* expected;
    };
    const Case cases[] = {
        {"cannot read file", "notes.txt", std::errc::no_such_file_or_directory,
         "Could not read “notes.txt”: No such file or directory"},
        {"cannot write file", "/home/me/big.bin", std::errc::file_too_large,
         "Could not write “/home/me/big.bin”: File too large"},
        {"cannot create folder", "/srv/Reports", std::errc::not_a_directory,
         "Could not create “/srv/Reports”: Not a directory"},
        {"cannot remove", "gone.txt", std::errc::permission_denied, "Could not remove “gone.txt”: Permission denied"},
        {"the ssh configuration is not UTF-8 text", "config", std::errc::illegal_byte_sequence,
         "Could not use “config”: Invalid or incomplete multibyte or wide character"},
    };
    for (const auto& c : cases) {
        const fs::filesystem_error error(c.what, fs::path(c.path), std::make_error_code(c.code));
        EXPECT_EQ(describe(error), c.expected) << c.what;
        // Never the library's own diagnostic.
        EXPECT_EQ(describe(error).find("filesystem error"), std::string::npos);
    }
}

TEST(ErrorDescription, AFileSystemErrorWithoutAPathStillReadsAsASentence)
{
    const fs::filesystem_error error("cannot open folder", std::make_error_code(std::errc::permission_denied));
    EXPECT_EQ(describe(error), "Could not open: Permission denied");
}

TEST(ErrorDescription, RunningOutOfMemoryIsSaidPlainly)
{
    EXPECT_EQ(describe(std::bad_alloc()), "There is not enough memory to finish the operation.");
}

} // namespace
} // namespace quillmark
