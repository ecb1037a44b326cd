/*
 * Pins the exact sentences that errorDescription produces for exceptions from the storage layer
 * and the standard library. The errors go in through a base-class reference, so the right wording
 * depends on the dynamic type and not on the caller's static type. Errors that already carry their
 * own text pass through, failed file steps are put together from a verb, a path and the system's
 * reason, and lack of memory gets a fixed sentence.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "storage/error_description.hpp"
#include "storage/file_operation_error.hpp"
#include "storage/keychain_service.hpp"
#include "storage/storage_client_error.hpp"
#include "storage/transport_error.hpp"

namespace quillmark {
namespace {

namespace fs = std::filesystem;

std::string describe(const std::exception& error)
{
    // The parameter has lost the concrete type here, so a type-specific overload of
    // errorDescription cannot be picked by accident in these tests.
    return errorDescription(error);
}

TEST(ErrorDescription, TheProjectsOwnErrorsKeepTheirTexts)
{
    EXPECT_EQ(describe(StorageClientError::notFound("No object at /a.")),
              StorageClientError::notFound("No object at /a.").what());
    EXPECT_EQ(describe(TransportError("Could not resolve host: nowhere.invalid")),
              "Could not resolve host: nowhere.invalid");
    const auto keychain = KeychainService::KeychainError::osStatus(4, "locked");
    // Compared with the error's own errorDescription(), not with what().
    EXPECT_EQ(describe(keychain), keychain.errorDescription());
}

TEST(ErrorDescription, AFailedFileStepNamesWhatWasTriedTheFileAndTheSystemsReason)
{
    using Operation = FileOperationError::Operation;
    struct Case {
        Operation operation;
        const char* path;
        std::errc code;
        const char* expected;
    };
    // The reasons are the C library's messages for the codes, so these texts hold for glibc in an
    // English or C locale. The last case has an empty path: the quotes and the space before them
    // disappear, leaving "Could not open: Permission denied".
    const Case cases[] = {
        {Operation::read, "notes.txt", std::errc::no_such_file_or_directory,
         "Could not read “notes.txt”: No such file or directory"},
        {Operation::write, "/home/me/big.bin", std::errc::file_too_large,
         "Could not write “/home/me/big.bin”: File too large"},
        {Operation::create, "/srv/Reports", std::errc::not_a_directory,
         "Could not create “/srv/Reports”: Not a directory"},
        {Operation::remove, "gone.txt", std::errc::permission_denied, "Could not remove “gone.txt”: Permission denied"},
        {Operation::open, "", std::errc::permission_denied, "Could not open: Permission denied"},
    };
    for (const auto& c : cases) {
        const FileOperationError error(c.operation, fs::path(c.path), std::make_error_code(c.code));
        EXPECT_EQ(describe(error), c.expected) << c.expected;
        // Never the library's own diagnostic.
        EXPECT_EQ(describe(error).find("filesystem error"), std::string::npos);
    }
}

TEST(ErrorDescription, TheWordsInsideAFileSystemErrorsTextAreNotReadForTheStep)
{
    // The standard library's own errors name no step the sentence could trust.
    const fs::filesystem_error library("cannot write file", fs::path("config"),
                                       std::make_error_code(std::errc::illegal_byte_sequence));
    // The text says "write", yet the sentence falls back to the neutral "use"; only the path and
    // the code are taken from the library's error.
    EXPECT_EQ(describe(library), "Could not use “config”: Invalid or incomplete multibyte or wide character");
    // A step named by the project keeps its verb whatever the text would suggest.
    const FileOperationError removal(FileOperationError::Operation::remove, fs::path("cannot read"),
                                     std::make_error_code(std::errc::permission_denied));
    EXPECT_EQ(describe(removal), "Could not remove “cannot read”: Permission denied");
}

TEST(ErrorDescription, RunningOutOfMemoryIsSaidPlainly)
{
    EXPECT_EQ(describe(std::bad_alloc()), "There is not enough memory to finish the operation.");
}

} // namespace
} // namespace quillmark
