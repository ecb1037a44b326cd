#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillmark {

// The application's version as the build stamps it: the short version is
// CMake's project version, the bundle version the build number given when
// the build is configured (QUILLMARK_BUILD_NUMBER).
struct BundleInfo {
    std::optional<std::string> shortVersionString;
    std::optional<std::string> bundleVersion;

    // What this build was stamped with.
    static BundleInfo main();

    // The short version, or "1.0.0" when there is none.
    std::string currentVersion() const;
    // The bundle version read as a decimal integer; 1 when it is absent,
    // empty or not a number.
    std::int64_t currentBuild() const;

    bool operator==(const BundleInfo&) const = default;
};

} // namespace quillmark
