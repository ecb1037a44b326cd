#include "storage/natural_order.hpp"

#include <algorithm>
#include <memory>
#include <string_view>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

namespace quillmark {

namespace {

// Made once; ICU's collators are safe to share for their const operations.
const icu::Collator* collator()
{
    static const std::unique_ptr<icu::Collator> shared = [] {
        // The C locale reaches ICU as en_US_POSIX, whose collation puts every
        // capital before every small letter; the root order is the neutral one.
        const auto& user = icu::Locale::getDefault();
        const bool posix = std::string_view(user.getVariant()) == "POSIX";
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(
            icu::Collator::createInstance(posix ? icu::Locale::getRoot() : user, status));
        if (U_FAILURE(status) || made == nullptr) {
            status = U_ZERO_ERROR;
            made.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        }
        if (made != nullptr) {
            // Secondary strength ignores case but keeps accents apart.
            made->setStrength(icu::Collator::SECONDARY);
            made->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        }
        return made;
    }();
    return shared.get();
}

} // namespace

int NaturalOrder::compare(std::string_view a, std::string_view b)
{
    const auto* shared = collator();
    if (shared != nullptr) {
        UErrorCode status = U_ZERO_ERROR;
        const auto result =
            shared->compareUTF8(icu::StringPiece(a.data(), static_cast<std::int32_t>(a.size())),
                                icu::StringPiece(b.data(), static_cast<std::int32_t>(b.size())), status);
        if (U_SUCCESS(status)) {
            return static_cast<int>(result);
        }
    }
    // Without collation data, plain byte order still gives a stable, total order.
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

void NaturalOrder::sortFoldersFirst(std::vector<StorageItem>& items)
{
    std::stable_sort(items.begin(), items.end(), [](const StorageItem& a, const StorageItem& b) {
        if (a.isDirectory() != b.isDirectory()) {
            return a.isDirectory();
        }
        return lessThan(a.name(), b.name());
    });
}

} // namespace quillmark
