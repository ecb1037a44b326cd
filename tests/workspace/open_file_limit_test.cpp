/*
 * Lowers this process's own soft open-file limit, has the code under test raise it again, and
 * checks both the limit and the returned figure.
 */
#include "workspace/open_file_limit.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace quillmark {
namespace {

TEST(OpenFileLimit, TheSoftLimitIsRaisedToTheHardOne)
{
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &previous), 0);
    if (previous.rlim_max < 256) {
        GTEST_SKIP() << "a hard limit of " << previous.rlim_max << " leaves nothing to raise";
    }
    rlimit lowered = previous;
    lowered.rlim_cur = 128;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);

    const auto raised = OpenFileLimit::raiseToHardLimit();
    // The limit belongs to the whole process, so it is put back before the checks run.
    rlimit now{};
    ::getrlimit(RLIMIT_NOFILE, &now);
    ::setrlimit(RLIMIT_NOFILE, &previous);
    EXPECT_EQ(now.rlim_cur, previous.rlim_max);
    EXPECT_EQ(now.rlim_max, previous.rlim_max);
    EXPECT_EQ(raised, static_cast<std::uint64_t>(previous.rlim_max));
}

} // namespace
} // namespace quillmark
