// The port engine end to end: router, worker and loop over pseudo-terminals and the
// null-modem cable.

#include "engine/statuscodes.h"
#include "portharness.h"

#include <gtest/gtest.h>

namespace quellmar::test {
namespace {

std::vector<std::string> withoutErrno(std::vector<std::string> texts)
{
    for (auto& t : texts)
        if (auto at = t.find(" errno"); at != std::string::npos) t.erase(at);
    return texts;
}

TEST(PortEngine, OpenFailureReportsInOrderAndEnds)
{
    auto set = makeSet("/nonexistent/quellmar-tty");
    PortRouter router(set);
    Journal journal;
    journal.attach(router);
    ASSERT_TRUE(router.StartPort(0));
    EXPECT_FALSE(router.StartPort(0)) << "a running port does not start twice";
    ASSERT_GE(journal.waitForState(0, StateEnded), 0);
    EXPECT_EQ(withoutErrno(journal.texts()),
              (std::vector<std::string>{"state 0", "20001", "state 3", "line 0", "20003", "line 1",
                                        "20002", "state 1"}));
    const int failed = journal.waitForCode(0, StatusOpenError, 0ms);
    ASSERT_GE(failed, 0);
    EXPECT_NE(journal.entries()[std::size_t(failed)].record.error, 0);
    EXPECT_EQ(router.flags(0), (PortFlags{true, false, false}));
    EXPECT_TRUE(router.Shutdown(5s));
}

} // namespace
} // namespace quellmar::test
