// libFuzzer target for the D-channel decoding engine. One input is a sequence of frames,
// each written as: length octet, control octet, then that many frame octets (cut to what
// the input holds). The control octet chooses the controller (low four bits: 0 to 15, so
// that numbers outside 1 to 8 are tried too), the direction byte (bits 4-5: 0, 4 or 8) and
// how far the clock moves before the frame (bits 6-7: 0, 0.7, 1.4 or 61 seconds). Every
// input starts on a fresh engine and clock, so that every finding reproduces from its file;
// a long input stands for a line that runs for days. The periodic time-out check runs after
// every frame.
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

#include "dchannel/engine.h"
#include "util/clock.h"

namespace {

using namespace linovex;

// Files are only counted, so that the 300000-byte restart of the trace is reached quickly;
// the status line and the machine's clock are taken and dropped.
class FuzzSurroundings final : public EngineListener, public FilePort, public ClockSetter {
public:
    void statusWritten(std::string_view text) override { statusBytes_ += text.size(); }
    bool setLocalTime(const LocalTime&) override { return true; }
    std::uint64_t fileSize(const std::string& path) override { return path == kTracePath ? traceSize_ : logSize_; }
    void removeFile(const std::string& path) override {
        if (path == kTracePath) traceSize_ = 0;
        else logSize_ = 0;
    }
    AppendResult appendLine(const std::string& path, std::string_view bytes) override {
        if (path == kTracePath) traceSize_ += bytes.size();
        else logSize_ += bytes.size();
        return AppendResult::Written;
    }
    static constexpr const char* kTracePath = "/nonexistent-linovex-fuzz/TRACE.TXT";

private:
    std::uint64_t traceSize_ = 0;
    std::uint64_t logSize_ = 0;
    std::uint64_t statusBytes_ = 0;
};

constexpr std::array<std::uint32_t, 4> kClockSteps = {0, 700, 1400, 61000};
constexpr std::array<std::uint8_t, 4> kDirections = {0, 4, 8, 4};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ManualClock clock(LocalTime{2004, 3, 5, 14, 5, 0, 0, 5}, 1000);
    FuzzSurroundings surroundings;
    DChannelEngine engine(clock);
    engine.setFiles(surroundings);
    engine.setClockSetter(&surroundings);
    engine.events().subscribe(surroundings);
    engine.ProgramFolder = "/nonexistent-linovex-fuzz/";
    engine.TracePath = FuzzSurroundings::kTracePath;
    engine.LogPath = engine.ProgramFolder + "LINOVEX.TXT";
    engine.SoundOption = 1;
    engine.LogOption = 1;
    engine.TraceOption = 1;
    engine.ClockOption = 1;
    engine.ControllerCount = 2;
    engine.LastRRTime = clock.secondsSince1970();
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
        clock.advance(kClockSteps[control >> 6]);
        engine.SetTraceDirection(kDirections[(control >> 4) & 0x03]);
        engine.DecodeDChannelFrame(control & 0x0F, frame.get(), static_cast<int>(length));
        if ((control & 0x0F) == 0x0F) engine.LastRRTime = clock.secondsSince1970();
        while (engine.CheckCallTimeouts(kControllers) != 0) {
        }
        if (engine.PremiumAlarm != 0) (void)engine.premiumAlarmText();
    }
    return 0;
}
