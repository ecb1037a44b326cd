#include "storage/error_description.hpp"

#include <filesystem>
#include <new>

#include "storage/file_operation_error.hpp"

namespace quillmark {

namespace {

std::string describeFileSystemError(const std::filesystem::filesystem_error& error)
{
    // A step the project names says what it tried; the library's own errors say only where.
    const auto* operationError = dynamic_cast<const FileOperationError*>(&error);
    std::string text = "Could not ";
    text += operationError != nullptr ? FileOperationError::verbOf(operationError->operation()) : "use";
    // The whole path as the failing step saw it: the same name can sit in many folders.
    if (!error.path1().empty()) {
        text += " “" + error.path1().string() + "”";
    }
    text += ": " + error.code().message();
    return text;
}

} // namespace

std::string errorDescription(const std::exception& error)
{
    if (const auto* fileSystemError = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
        return describeFileSystemError(*fileSystemError);
    }
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
        return "There is not enough memory to finish the operation.";
    }
    return error.what();
}

} // namespace quillmark
