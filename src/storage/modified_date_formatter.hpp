#pragma once

#include <string>

#include "storage/date.hpp"

namespace quillmark {

// The date text of a listed item: abbreviated date with shortened time, in
// the user's locale and time zone, fixed when it is computed. The ICU
// formatter is made once per process and shared.
class ModifiedDateFormatter {
public:
    static std::string format(const Date& date);
};

} // namespace quillmark
