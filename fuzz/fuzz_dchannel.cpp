// libFuzzer target for the D-channel decoding engine. One input is a sequence of frames,
// each written as: length octet, control octet, then that many frame octets (cut to what
// the input holds). The control octet chooses the controller (low four bits: 0 to 15, so
// that numbers outside 1 to 8 are tried too), the direction byte (bits 4-5: 0, 4 or 8) and
// how far the clock moves before the frame (bits 6-7: 0, 0.7, 1.4 or 61 seconds). The call
// table, the trace state and the clock persist across inputs, as they do on a line that
// runs for days; the periodic time-out check runs after every frame.
//
// Build (clang): cmake -S . -B build-fuzz -G Ninja -DLINOVEX_FUZZ=ON -DLINOVEX_TESTS=OFF \
//   -DLINOVEX_BENCH=OFF -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang
//   cmake --build build-fuzz --target fuzz_dchannel
// Seeds from the golden scenarios: python3 fuzz/seeds_from_frames.py tests/data/decode fuzz-corpus
// Run: build-fuzz/fuzz/fuzz_dchannel fuzz-corpus -max_total_time=600
#include <algorithm>
#include <array>
#include <memory>
#include <cstddef>
#include <cstdint>
#include <string>

#include "dchannel/call_log.h"
#include "dchannel/call_table.h"
#include "dchannel/frame_decoder.h"
#include "dchannel/monitor_services.h"
#include "dchannel/trace_writer.h"
#include "util/clock.h"
#include "util/process_values.h"

namespace {

using namespace linovex;

// Files are only counted, so that the 300000-byte restart of the trace is reached quickly.
class FuzzServices final : public MonitorServices {
public:
    void playSound(const char*) override {}
    bool hasStatusLine() override { return true; }
    void setStatusLine(std::string_view text) override { statusBytes_ += text.size(); }
    bool setPcClock(const LocalTime&) override { return true; }
    std::uint64_t fileSize(const std::string& path) override { return path == TracePath ? traceSize_ : logSize_; }
    void removeFile(const std::string& path) override {
        if (path == TracePath) traceSize_ = 0;
        else logSize_ = 0;
    }
    bool appendLine(const std::string& path, std::string_view bytes) override {
        if (path == TracePath) traceSize_ += bytes.size();
        else logSize_ += bytes.size();
        return true;
    }

private:
    std::uint64_t traceSize_ = 0;
    std::uint64_t logSize_ = 0;
    std::uint64_t statusBytes_ = 0;
};

constexpr std::array<std::uint32_t, 4> kClockSteps = {0, 700, 1400, 61000};
constexpr std::array<std::uint8_t, 4> kDirections = {0, 4, 8, 4};

ManualClock& fuzzClock() {
    static ManualClock clock(LocalTime{2004, 3, 5, 14, 5, 0, 0, 5}, 1000);
    return clock;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static FuzzServices services;
    setCurrentClock(&fuzzClock());
    setMonitorServices(&services);
    ProgramFolder = "/nonexistent-linovex-fuzz/";
    TracePath = ProgramFolder + "TRACE.TXT";
    LogPath = ProgramFolder + "LINOVEX.TXT";
    SoundOption = 1;
    LogOption = 1;
    TraceOption = 1;
    ClockOption = 1;
    ControllerCount = 2;
    LastRRTime = fuzzClock().secondsSince1970();
    for (std::uint32_t controller = 1; controller <= kControllers; ++controller) {
        callTable().ClearControllerCalls(controller);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t pos = 0;
    while (size - pos >= 2) {
        const std::size_t stated = data[pos];
        const std::uint8_t control = data[pos + 1];
        pos += 2;
        const std::size_t length = stated < size - pos ? stated : size - pos;
        // A heap copy of exactly the frame's size, so any read beyond it is caught.
        std::unique_ptr<std::uint8_t[]> frame(new std::uint8_t[length == 0 ? 1 : length]);
        std::copy(data + pos, data + pos + length, frame.get());
        pos += length;
        fuzzClock().advance(kClockSteps[control >> 6]);
        SetTraceDirection(kDirections[(control >> 4) & 0x03]);
        DecodeDChannelFrame(control & 0x0F, frame.get(), static_cast<int>(length));
        if ((control & 0x0F) == 0x0F) LastRRTime = fuzzClock().secondsSince1970();
        while (callTable().CheckCallTimeouts(kControllers) != 0) {
        }
        if (PremiumAlarm != 0) (void)premiumAlarmText();
    }
    return 0;
}
