/*
 * Ties a file-system error to the operation that failed, with one table of verbs serving both the
 * diagnostic text and the sentence errorDescription builds.
 */
#include "storage/file_operation_error.hpp"

#include <string>

namespace quillmark {

FileOperationError::FileOperationError(Operation operation, const std::filesystem::path& path, std::error_code code)
    : std::filesystem::filesystem_error("cannot " + std::string(verbOf(operation)), path, code), m_operation(operation)
{
}

std::string_view FileOperationError::verbOf(Operation operation)
{
    switch (operation) {
    case Operation::open:
        return "open";
    case Operation::read:
        return "read";
    case Operation::write:
        return "write";
    case Operation::create:
        return "create";
    case Operation::remove:
        return "remove";
    }
    // Reached only by a value outside the enumerators.
    return "use";
}

} // namespace quillmark
