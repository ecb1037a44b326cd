/*
 * Raises the soft descriptor limit as far as the hard one permits; a refused setrlimit is not an
 * error, and the unchanged soft limit is returned instead.
 */
#include "workspace/open_file_limit.hpp"

#include <sys/resource.h>

namespace quillmark {

std::optional<std::uint64_t> OpenFileLimit::raiseToHardLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return std::nullopt;
    }
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

} // namespace quillmark
