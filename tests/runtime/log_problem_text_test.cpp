// What the session says of the call log's problems (after "linovex: "): one line each, the path in UTF-8.
#include <gtest/gtest.h>

#include "app/runtime/monitor_session.h"

namespace linovex {
namespace {

TEST(LogProblemText, OneLinePerKindWithThePathInUtf8) {
    struct Case {
        LogProblem problem;
        const char* expected;
    };
    const Case cases[] = {
        {{LogProblem::Kind::Failing, "/home/m\xFCller/LINOVEX.TXT", 1, 0},
         "the call log /home/m\xC3\xBCller/LINOVEX.TXT takes no more lines (disk full?); keeping them until "
         "it does"},
        {{LogProblem::Kind::Recovered, "/var/LINOVEX.TXT", 0, 0},
         "the call log /var/LINOVEX.TXT takes lines again; the kept ones are written"},
        {{LogProblem::Kind::Dropped, "/var/LINOVEX.TXT", 1000, 1},
         "more than 1000 call log lines waiting; further lines are lost"},
    };
    for (const Case& c : cases) EXPECT_EQ(logProblemText(c.problem), c.expected);
}

}  // namespace
}  // namespace linovex
