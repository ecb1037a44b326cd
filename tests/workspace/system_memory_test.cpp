/*
 * Feeds sample texts to the parser of the kernel's memory figures, then asks the running machine
 * for its real figure.
 */
#include "workspace/system_memory.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmark {
namespace {

TEST(SystemMemory, ReadsMemAvailableInKibibytes)
{
    const std::string meminfo = "MemTotal:       16303156 kB\n"
                                "MemFree:         1204536 kB\n"
                                "MemAvailable:   11712340 kB\n"
                                "Buffers:          512000 kB\n";
    struct Case {
        std::string text;
        std::optional<std::int64_t> bytes;
    };
    // The figure is multiplied by 1024, so 11712340 kB gives 11,993,436,160 bytes. Zero is a valid
    // answer; a missing line, another unit, a negative number or one too large for 64 bits gives
    // no value.
    for (const auto& [text, bytes] : std::vector<Case>{
             {meminfo, std::int64_t{11712340} * 1024},
             {"MemAvailable: 0 kB", 0},
             // Kernels before 3.14 have no estimate; nothing is guessed in its place.
             {"MemTotal: 16303156 kB\nMemFree: 1204536 kB\n", std::nullopt},
             {"MemAvailable: lots kB\n", std::nullopt},
             {"MemAvailable: 11712340 MB\n", std::nullopt},
             {"MemAvailable: -5 kB\n", std::nullopt},
             {"MemAvailable: 99999999999999999999 kB\n", std::nullopt},
             {"", std::nullopt},
         }) {
        EXPECT_EQ(SystemMemory::parseMemAvailable(text), bytes) << text;
    }
}

TEST(SystemMemory, ThisMachineSaysHowMuchItCanGive)
{
    const auto available = SystemMemory::availableBytes();
    // Stops the test on a machine without the figure, before the value is read below.
    ASSERT_TRUE(available.has_value());
    EXPECT_GT(*available, 0);
}

} // namespace
} // namespace quillmark
