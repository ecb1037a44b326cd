/*
 * Gives a test its own folder on disk, with helpers that take paths relative to it. The
 * constructor creates the folder and the destructor deletes the tree, so files made by write()
 * last only as long as the object.
 */
#include "support/temporary_folder.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quillmark::test {

TemporaryFolder::TemporaryFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "quillmark-test-XXXXXX").string();
    // mkdtemp replaces the X's inside the string itself, so afterwards the pattern holds the real
    // path.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    m_path = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    std::error_code ignored;
    // A test may have taken away the folder's own permissions, which would block the removal. The
    // error_code overloads report failures without throwing, as a destructor must not throw.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(m_path, ignored);
}

std::filesystem::path TemporaryFolder::write(const std::string& relativePath, const std::string& content) const
{
    const auto file = m_path / relativePath;
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the content is written out
    // before the path is returned. An existing file is replaced.
    std::ofstream(file, std::ios::binary) << content;
    return file;
}

std::string TemporaryFolder::read(const std::string& relativePath) const
{
    std::ifstream in(m_path / relativePath, std::ios::binary);
    std::ostringstream content;
    // A file that cannot be opened yields an empty string, the same as an empty file.
    content << in.rdbuf();
    return content.str();
}

std::vector<std::string> TemporaryFolder::names(const std::string& relativeFolder) const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_path / relativeFolder)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no defined order; sorting lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace quillmark::test
