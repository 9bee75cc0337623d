// The real file port: whole lines or nothing, and nothing but regular files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <string>

#include "dchannel/engine_ports.h"
#include "temp_dir.h"

namespace linovex::testing {
namespace {

// FileSizeLimit: a full disk for this process: writes past `bytes` fail (EFBIG) instead of
// raising SIGXFSZ.
class FileSizeLimit {
public:
    // The signal is ignored before the limit drops, because SIGXFSZ would by default end the
    // process. Limit and handler apply to the whole process, so the destructor puts both back.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Just the soft limit changes. The hard limit stays, so the destructor may raise the soft
        // one again without privileges.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    sighandler_t oldHandler_ = SIG_DFL;
};

TEST(DiskFiles, ALineThatDoesNotFitLeavesNothingBehind) {
    TempDir dir;
    const std::string path = dir.write("LINOVEX.TXT", "01.01.2004,first line\r\n");
    DiskFiles files;
    {
        // The first line takes 23 bytes, leaving 7 below the limit of 30, while the new line has
        // 48. A plain write could therefore store a 7-byte fragment, which must be taken back.
        FileSizeLimit full(30);
        EXPECT_EQ(files.appendLine(path, "05.03.2004,14:05:00,00:00,16,>,5551,0301234567\r\n"),
                  AppendResult::Failed);
    }
    EXPECT_EQ(dir.read("LINOVEX.TXT"), "01.01.2004,first line\r\n") << "no torn fragment";
    EXPECT_EQ(files.appendLine(path, "second\r\n"), AppendResult::Written);
    EXPECT_EQ(dir.read("LINOVEX.TXT"), "01.01.2004,first line\r\nsecond\r\n");
}

TEST(DiskFiles, OnlyRegularFilesAreWrittenAndNothingBlocks) {
    TempDir dir;
    const std::string fifo = dir.file("TRACE.TXT");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    DiskFiles files;
    const auto start = std::chrono::steady_clock::now();
    // Nobody reads the FIFO, so an ordinary open for writing would wait for a reader and hang
    // here.
    EXPECT_EQ(files.appendLine(fifo, "line\r\n"), AppendResult::NotOpened);
    EXPECT_EQ(files.appendLine("/dev/null", "line\r\n"), AppendResult::NotOpened);
    EXPECT_EQ(files.appendLine(dir.file("missing/LINOVEX.TXT"), "line\r\n"), AppendResult::NotOpened);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
}  // namespace linovex::testing
