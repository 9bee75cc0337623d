#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <memory>
#include <string>
#include <vector>

#include "capi_client.h"
#include "sim_process.h"
#include "temp_dir.h"

namespace linovex::testing {

// LinesimTest: a simulator per test, with the fixtures of tests/data/linesim.
class LinesimTest : public SimulatorTest {
protected:
    void start(const std::vector<std::string>& args) { startSimulator(args); }
    static std::string data(const std::string& name) { return std::string(LINOVEX_TEST_DATA) + "/linesim/" + name; }
};

// A generous outer limit for one libcapi20 client run.
inline constexpr std::chrono::seconds kClientLimit{20};

// zeroNumber: the message with ApplID and message number zeroed, for byte comparisons.
inline Bytes zeroNumber(Bytes m) {
    m = withoutApplId(std::move(m));
    if (m.size() >= 8) m[6] = m[7] = 0;
    return m;
}

}  // namespace linovex::testing
