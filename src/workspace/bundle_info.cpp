/*
 * Reports the version and build number given by the build's macros, with fallbacks for missing
 * values.
 */
#include "workspace/bundle_info.hpp"

#include "storage/decimal_integer.hpp"

#ifndef QUILLMARK_VERSION
#error "QUILLMARK_VERSION must be defined by the build"
#endif
#ifndef QUILLMARK_BUILD_NUMBER
#error "QUILLMARK_BUILD_NUMBER must be defined by the build"
#endif

namespace quillmark {

BundleInfo BundleInfo::main()
{
    return BundleInfo{QUILLMARK_VERSION, QUILLMARK_BUILD_NUMBER};
}

std::string BundleInfo::currentVersion() const
{
    // Only an absent version gives the fallback; an empty string that is present is returned as it
    // is.
    return shortVersionString.value_or("1.0.0");
}

std::int64_t BundleInfo::currentBuild() const
{
    if (!bundleVersion) {
        return 1;
    }
    return parseDecimalInteger(*bundleVersion).value_or(1);
}

} // namespace quillmark
