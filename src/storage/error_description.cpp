#include "storage/error_description.hpp"

#include <array>
#include <filesystem>
#include <new>
#include <string_view>
#include <utility>

namespace quillmark {

namespace {

// The backends describe the failed step as "cannot <verb> …"; the sentence
// keeps the verb and drops the rest of the library's wording.
std::string_view verbOf(std::string_view diagnostic)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> verbs{{
        {"cannot read", "read"},
        {"cannot write", "write"},
        {"cannot create", "create"},
        {"cannot remove", "remove"},
        {"cannot open", "open"},
        {"cannot rename", "rename"},
    }};
    for (const auto& [phrase, verb] : verbs) {
        if (diagnostic.find(phrase) != std::string_view::npos) {
            return verb;
        }
    }
    return "use";
}

std::string describeFileSystemError(const std::filesystem::filesystem_error& error)
{
    // The whole path as the failing step saw it: the same name can sit in many folders.
    std::string text = "Could not ";
    text += verbOf(error.what());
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
