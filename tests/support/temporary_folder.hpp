#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quillmark::test {

// A fresh folder under the system's temporary folder, removed with everything
// in it when the helper goes out of scope.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // Writes a file below the folder, making its parent folders.
    std::filesystem::path write(const std::string& relativePath, const std::string& content) const;
    std::string read(const std::string& relativePath) const;
    // Every name directly in the folder, or in a folder below it, hidden
    // ones included, sorted.
    std::vector<std::string> names(const std::string& relativeFolder = {}) const;

private:
    std::filesystem::path m_path;
};

} // namespace quillmark::test
