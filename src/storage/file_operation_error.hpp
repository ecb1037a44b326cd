#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace quillmark {

// A step on a file or folder that failed: what was tried, on which path, and
// the system's reason. The user's sentence is made from these fields, never
// from the diagnostic text.
class FileOperationError : public std::filesystem::filesystem_error {
public:
    enum class Operation { open, read, write, create, remove };

    FileOperationError(Operation operation, const std::filesystem::path& path, std::error_code code);

    Operation operation() const noexcept { return m_operation; }

    // The verb a sentence uses for the operation: "read", "write", ...
    static std::string_view verbOf(Operation operation);

private:
    Operation m_operation;
};

} // namespace quillmark
