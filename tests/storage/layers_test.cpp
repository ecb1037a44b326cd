#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quillmark {
namespace {

// Every include of a folder's sources that names a layer above it.
std::vector<std::string> upwardIncludes(const std::string& folder, const std::vector<std::string>& above)
{
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QM_SOURCE_DIR) + "/src/" + folder)) {
        std::ifstream file(entry.path());
        for (std::string line; std::getline(file, line);) {
            for (const auto& layer : above) {
                if (line.starts_with("#include") && line.find(layer) != std::string::npos) {
                    found.push_back(entry.path().filename().string() + ": " + line);
                }
            }
        }
    }
    return found;
}

// Layers point one way: window -> sheets -> widgets -> workspace -> network -> storage.
TEST(Layers, NoIncludePointsUp)
{
    EXPECT_EQ(upwardIncludes("storage", {"\"network/", "\"workspace/", "\"widgets/", "\"sheets/", "\"window/", "<Q"}),
              std::vector<std::string>{});
    EXPECT_EQ(upwardIncludes("network", {"\"workspace/", "\"widgets/", "\"sheets/", "\"window/", "<Q"}),
              std::vector<std::string>{});
    EXPECT_EQ(upwardIncludes("workspace", {"\"widgets/", "\"sheets/", "\"window/", "<QtWidgets", "<QWidget"}),
              std::vector<std::string>{});
    EXPECT_EQ(upwardIncludes("widgets", {"\"sheets/", "\"window/"}), std::vector<std::string>{});
    EXPECT_EQ(upwardIncludes("sheets", {"\"window/"}), std::vector<std::string>{});
}

// A child view asks the main window for things by signal; only the window's
// own files and the composition root that makes it know it.
TEST(Layers, NoChildViewIncludesTheMainWindow)
{
    auto found = upwardIncludes("window", {"\"window/dual_pane_workspace_view.hpp\""});
    std::erase_if(found, [](const std::string& include) {
        return include.starts_with("dual_pane_workspace_view") || include.starts_with("quillmark_app.cpp:") ||
               include.starts_with("main.cpp:");
    });
    EXPECT_EQ(found, std::vector<std::string>{});
}

} // namespace
} // namespace quillmark
