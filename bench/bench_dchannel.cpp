// Speed of the D-channel decoding engine on a generated, realistic frame mix.
//
// The mix (one "round", 46 frames) is what a busy basic-rate line carries:
//   - an outgoing call from TEI 64 (raw 0x81): SETUP with bearer, channel, calling, called
//     and HLC; CALL_PROCEEDING; ALERTING with progress; CONNECT with date/time and connected
//     number; CONNECT_ACK; two AOC FACILITY messages; DISCONNECT, RELEASE, RELEASE_COMPLETE
//     with causes;
//   - an incoming call as a UI SETUP to all terminals (bearer, channel, calling, called,
//     sending complete, HLC), ALERTING from two terminals, CONNECT, CONNECT_ACK, RELEASE of
//     the other terminal, RELEASE_COMPLETE, then DISCONNECT, RELEASE, RELEASE_COMPLETE;
//   - every I frame acknowledged by an RR frame of the other side, and idle RR polls.
// That is 20 I frames, 1 UI frame and 25 RR frames per round (46 % Q.931, 54 % layer 2 only).
//
// Benchmarks: the engine with trace, log and sound off; with the trace on into a counting
// sink (the engine's own cost); and with the trace on the way the live monitor writes it
// (file opened, appended and closed for every line).
//
// Extra modes (instead of the benchmarks):
//   bench_dchannel --write-frames FILE N   writes N frames of the mix as a frames file
//   bench_dchannel --decode-once N         decodes N frames with trace and log off, once
//   bench_dchannel --intake-once N         the same through the monitor's intake (receiveFrame)
//                                          (for valgrind --tool=callgrind instruction counts)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dchannel/engine.h"
#include "util/clock.h"

namespace {

using namespace linovex;

struct MixFrame {
    std::uint32_t gapMs;       // time since the previous frame
    char direction;            // 'N' network, 'U' this side
    std::vector<std::uint8_t> octets;
};

std::vector<std::uint8_t> hex(std::string_view text) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<std::uint8_t>(std::strtoul(std::string(text.substr(i, 2)).c_str(), nullptr, 16)));
        i += 2;
    }
    return out;
}

// An I frame of terminal tei carrying a Q.931 message with a one-octet call reference.
MixFrame iFrame(std::uint32_t gap, char direction, std::uint8_t tei, std::uint8_t callRef, std::uint8_t type,
                std::string_view elements) {
    const bool network = direction == 'N';
    std::vector<std::uint8_t> f = {static_cast<std::uint8_t>(network ? 0x02 : 0x00), tei, 0x00, 0x00, 0x08, 0x01,
                                   static_cast<std::uint8_t>(network ? (callRef | 0x80) : callRef), type};
    const auto e = hex(elements);
    f.insert(f.end(), e.begin(), e.end());
    return {gap, direction, f};
}

MixFrame rr(std::uint32_t gap, char direction, std::uint8_t tei) {
    return {gap, direction, {static_cast<std::uint8_t>(direction == 'N' ? 0x02 : 0x00), tei, 0x01, 0x02}};
}

// One round of the mix with call references a (outgoing) and b (incoming).
void appendRound(std::vector<MixFrame>& mix, std::uint8_t a, std::uint8_t b) {
    auto withAck = [&mix](MixFrame f) {
        const char other = f.direction == 'N' ? 'U' : 'N';
        const std::uint8_t tei = f.octets[1] == 0xFF ? 0x81 : f.octets[1];
        mix.push_back(std::move(f));
        mix.push_back(rr(10, other, tei));
    };
    // Outgoing call.
    withAck(iFrame(200, 'U', 0x81, a, 0x05,
                   "04 03 80 90 A3 18 01 83 6C 06 01 80 35 35 35 31 70 0B 81 30 33 30 31 32 33 34 35 36 37 "
                   "7D 02 91 81"));
    withAck(iFrame(80, 'N', 0x81, a, 0x02, "18 01 89"));
    withAck(iFrame(900, 'N', 0x81, a, 0x01, "1E 02 82 88"));
    withAck(iFrame(6000, 'N', 0x81, a, 0x07, "29 05 04 03 05 0E 05 4C 0C 21 83 33 30 31 32 33 34 35 36 37"));
    withAck(iFrame(30, 'U', 0x81, a, 0x0F, ""));
    withAck(iFrame(20000, 'N', 0x81, a, 0x62, "1C 0B 91 A1 08 02 01 03 02 01 22 02 01 05"));
    withAck(iFrame(20000, 'N', 0x81, a, 0x62, "1C 0B 91 A1 08 02 01 04 02 01 22 02 01 09"));
    withAck(iFrame(3000, 'U', 0x81, a, 0x45, "08 02 80 90"));
    withAck(iFrame(60, 'N', 0x81, a, 0x4D, "08 02 82 90 1C 0E 91 A1 0B 02 01 01 02 01 24 30 03 0A 01 00"));
    withAck(iFrame(40, 'U', 0x81, a, 0x5A, ""));
    // Incoming call to all terminals.
    char setup[160];
    std::snprintf(setup, sizeof setup,
                  "02 FF 03 08 01 %02X 05 04 03 80 90 A3 18 01 89 6C 0B 21 83 33 30 31 32 33 34 35 36 37 "
                  "70 05 C1 35 35 35 31 A1 7D 02 91 81",
                  static_cast<unsigned>(b));
    mix.push_back({5000, 'N', hex(setup)});
    withAck(iFrame(150, 'U', 0x81, b, 0x01, "18 01 89"));
    withAck(iFrame(150, 'U', 0x83, b, 0x01, "18 01 89"));
    withAck(iFrame(4000, 'U', 0x81, b, 0x07, "18 01 89"));
    withAck(iFrame(50, 'N', 0x81, b, 0x0F, ""));
    withAck(iFrame(10, 'N', 0x83, b, 0x4D, "08 02 82 9A"));
    withAck(iFrame(60, 'U', 0x83, b, 0x5A, ""));
    withAck(iFrame(40000, 'N', 0x81, b, 0x45, "08 02 82 90"));
    withAck(iFrame(100, 'U', 0x81, b, 0x4D, ""));
    withAck(iFrame(60, 'N', 0x81, b, 0x5A, ""));
    // Idle layer-2 polls.
    mix.push_back(rr(10000, 'N', 0x81));
    mix.push_back(rr(10, 'U', 0x81));
    mix.push_back(rr(10000, 'N', 0x83));
    mix.push_back(rr(10, 'U', 0x83));
    mix.push_back(rr(10000, 'N', 0x81));
}

std::vector<MixFrame> makeMix(std::size_t frames) {
    std::vector<MixFrame> mix;
    std::uint8_t ref = 1;
    while (mix.size() < frames) {
        const std::uint8_t a = ref;
        const std::uint8_t b = static_cast<std::uint8_t>(ref % 127 + 1);
        ref = static_cast<std::uint8_t>(b % 127 + 1);
        appendRound(mix, a, b);
    }
    mix.resize(frames);
    return mix;
}

// Counts the bytes of the trace and the log, as the files would grow, without writing them.
class CountingFiles final : public FilePort {
public:
    std::uint64_t fileSize(const std::string& path) override { return path == kTracePath ? trace : log; }
    void removeFile(const std::string& path) override { (path == kTracePath ? trace : log) = 0; }
    AppendResult appendLine(const std::string& path, std::string_view bytes) override {
        (path == kTracePath ? trace : log) += bytes.size();
        return AppendResult::Written;
    }
    static constexpr std::string_view kTracePath = "TRACE.TXT";
    std::uint64_t trace = 0;
    std::uint64_t log = 0;
};

struct Engine {
    explicit Engine(bool traceOn) : clock(LocalTime{2004, 3, 5, 14, 5, 0, 0, 5}, 1000), engine(clock) {
        engine.SoundOption = 0;
        engine.LogOption = traceOn ? 1 : 0;
        engine.TraceOption = traceOn ? 1 : 0;
        engine.ClockOption = 0;
        engine.ControllerCount = 1;
        engine.ProgramFolder = "/nonexistent-linovex-bench/";
        engine.TracePath = "TRACE.TXT";
        engine.LogPath = "LINOVEX.TXT";
        engine.LastRRTime = clock.secondsSince1970();
        for (std::uint32_t c = 1; c <= kControllers; ++c) engine.ClearControllerCalls(c);
    }
    void decode(std::vector<MixFrame>& mix) {
        for (auto& f : mix) {
            clock.advance(f.gapMs);
            engine.SetTraceDirection(f.direction == 'N' ? kDirectionFromNetwork : kDirectionFromUser);
            engine.DecodeDChannelFrame(1, f.octets.data(), static_cast<int>(f.octets.size()));
        }
    }
    // intake: the same through the monitor's frame intake (the cut, the copy, the events).
    void intake(const std::vector<MixFrame>& mix) {
        for (const auto& f : mix) {
            clock.advance(f.gapMs);
            engine.receiveFrame(1, f.direction == 'N' ? kDirectionFromNetwork : kDirectionFromUser, f.octets);
        }
    }
    ManualClock clock;
    DChannelEngine engine;
};

constexpr std::size_t kMixFrames = 4800;

void runMix(benchmark::State& state, bool traceOn, FilePort* files, const std::string& folder = "") {
    auto mix = makeMix(kMixFrames);
    Engine engine(traceOn);
    if (files != nullptr) engine.engine.setFiles(*files);
    engine.engine.TracePath = folder + "TRACE.TXT";
    engine.engine.LogPath = folder + "LINOVEX.TXT";
    for (auto _ : state) engine.decode(mix);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * mix.size()));
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * mix.size()), benchmark::Counter::kIsRate);
}

void BM_DecodeTraceAndLogOff(benchmark::State& state) { runMix(state, false, nullptr); }

void BM_DecodeTraceOnCountingSink(benchmark::State& state) {
    CountingFiles sink;
    runMix(state, true, &sink);
}

void BM_DecodeTraceOnFilePerLine(benchmark::State& state) {
    char folder[] = "/tmp/linovex-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = std::string(folder) + "/";
    runMix(state, true, nullptr, path);
    std::remove((path + "TRACE.TXT").c_str());
    std::remove((path + "LINOVEX.TXT").c_str());
    std::remove(folder);
}

BENCHMARK(BM_DecodeTraceAndLogOff);
BENCHMARK(BM_DecodeTraceOnCountingSink);
BENCHMARK(BM_DecodeTraceOnFilePerLine);

int writeFrames(const char* path, std::size_t count) {
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr) return 1;
    std::fputs("# generated by bench_dchannel --write-frames\n", out);
    std::uint64_t ms = 0;
    for (const auto& f : makeMix(count)) {
        ms += f.gapMs;
        std::fprintf(out, "%llu.%03llu 1 %c", static_cast<unsigned long long>(ms / 1000),
                     static_cast<unsigned long long>(ms % 1000), f.direction);
        for (const auto o : f.octets) std::fprintf(out, " %02X", o);
        std::fputc('\n', out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}

int decodeOnce(std::size_t count) {
    auto mix = makeMix(count);
    Engine engine(false);
    engine.decode(mix);
    return 0;
}

int intakeOnce(std::size_t count) {
    const auto mix = makeMix(count);
    Engine engine(false);
    engine.intake(mix);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--write-frames") == 0) {
        return writeFrames(argv[2], std::strtoul(argv[3], nullptr, 10));
    }
    if (argc == 3 && std::strcmp(argv[1], "--decode-once") == 0) return decodeOnce(std::strtoul(argv[2], nullptr, 10));
    if (argc == 3 && std::strcmp(argv[1], "--intake-once") == 0) return intakeOnce(std::strtoul(argv[2], nullptr, 10));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
