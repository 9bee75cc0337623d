#pragma once
// Helpers of the capture tests: running Debian's capture tools, and captures built by hand
// from the pcap and LINUX_LAPD layouts, independent of the project's writer.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dchannel/frames_file.h"
#include "temp_dir.h"
#include "util/clock.h"

extern char** environ;

namespace linovex::testing {

struct ProgramResult {
    int status = -1;  // exit code, -1 when it did not exit normally or could not start
    std::string out;
    std::string err;
};

// readFile: the whole file's bytes ("" when missing).
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// runProgram: argv[0] looked up on PATH, run to its end with its output gathered.
inline ProgramResult runProgram(const std::vector<std::string>& argv, const TempDir& scratch) {
    const std::string outPath = scratch.file(".program.out");
    const std::string errPath = scratch.file(".program.err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> copy = argv;
    std::vector<char*> args;
    for (auto& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    ProgramResult result;
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = scratch.read(".program.out");
    result.err = scratch.read(".program.err");
    return result;
}

// framesOf: the frames of a frames file that a replay decodes (controllers 1 to 8), in order.
inline std::vector<FrameRecord> framesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    FramesFileReader reader(in, nullptr);
    std::vector<FrameRecord> frames;
    FramesLineKind kind = FramesLineKind::Blank;
    FrameRecord frame;
    std::string directive;
    while (reader.next(kind, frame, directive)) {
        if (kind == FramesLineKind::Frame && frame.controller >= 1 && frame.controller <= 8) frames.push_back(frame);
    }
    return frames;
}

// linuxLapdHeader: the 16-octet pseudo-header: packet type (0 received, 4 sent, 3 other),
// ARPHRD_LAPD 0x20FD, address length, address (addr[0] network side, addr[1] controller),
// ETH_P_LAPD 0x0030.
inline std::vector<std::uint8_t> linuxLapdHeader(std::uint16_t packetType, std::uint8_t networkSide,
                                                 std::uint8_t controller, std::uint16_t addressLength = 2) {
    return {0, static_cast<std::uint8_t>(packetType), 0x20, 0xFD, 0, static_cast<std::uint8_t>(addressLength),
            networkSide, controller, 0, 0, 0, 0, 0, 0, 0x00, 0x30};
}

inline std::uint16_t packetTypeOfLetter(char direction) { return direction == 'N' ? 0 : direction == 'U' ? 4 : 3; }

// text2pcapInput: a hex dump text2pcap reads with -t "%Y-%m-%d %H:%M:%S.%f": each frame's
// time (startEpoch plus its time) and its octets, behind the pseudo-header when withHeader.
inline std::string text2pcapInput(const std::vector<FrameRecord>& frames, std::int64_t startEpoch, bool withHeader,
                                  bool storeController = true) {
    std::ostringstream out;
    for (const FrameRecord& f : frames) {
        const LocalTime t = epochSecondsToCivil(startEpoch + f.timeMs / 1000);
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03u000\n", t.year, t.month, t.day, t.hour,
                      t.minute, t.second, f.timeMs % 1000);
        out << stamp << "000000";
        std::vector<std::uint8_t> bytes;
        if (withHeader) {
            bytes = linuxLapdHeader(packetTypeOfLetter(f.direction), 0,
                                    storeController ? static_cast<std::uint8_t>(f.controller) : 0);
        }
        bytes.insert(bytes.end(), f.octets.begin(), f.octets.end());
        for (const std::uint8_t b : bytes) {
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02x", b);
            out << hex;
        }
        out << "\n";
    }
    return out.str();
}

// relabel: sets the link type of a pcap file (file header) or of a pcapng file's first
// interface (the block behind the section header block), both little-endian.
inline void relabel(const std::string& path, std::uint16_t linkType) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    std::array<unsigned char, 8> head{};
    f.read(reinterpret_cast<char*>(head.data()), head.size());
    std::streamoff at = 20;  // pcap: the link type field of the file header
    if (head[0] == 0x0A && head[1] == 0x0D) {
        const std::uint32_t sectionLength = head[4] | head[5] << 8 | head[6] << 16 | static_cast<std::uint32_t>(head[7]) << 24;
        at = static_cast<std::streamoff>(sectionLength) + 8;  // block type, block length, then the link type
    }
    const char bytes[2] = {static_cast<char>(linkType & 0xFF), static_cast<char>(linkType >> 8)};
    f.seekp(at);
    f.write(bytes, 2);
}

// PcapBuilder: a little-endian microsecond pcap file put together octet by octet.
class PcapBuilder {
public:
    explicit PcapBuilder(std::uint32_t linkType) {
        put32(0xA1B2C3D4);
        put16(2);
        put16(4);
        put32(0);
        put32(0);
        put32(65535);
        put32(linkType);
    }
    PcapBuilder& record(std::uint32_t seconds, std::uint32_t micros, const std::vector<std::uint8_t>& data,
                        std::uint32_t lengthOnLine = 0) {
        put32(seconds);
        put32(micros);
        put32(static_cast<std::uint32_t>(data.size()));
        put32(lengthOnLine != 0 ? lengthOnLine : static_cast<std::uint32_t>(data.size()));
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        return *this;
    }
    std::string bytes() const { return std::string(bytes_.begin(), bytes_.end()); }

private:
    void put16(std::uint16_t v) {
        bytes_.push_back(static_cast<char>(v & 0xFF));
        bytes_.push_back(static_cast<char>(v >> 8));
    }
    void put32(std::uint32_t v) {
        for (int s = 0; s < 32; s += 8) bytes_.push_back(static_cast<char>((v >> s) & 0xFF));
    }
    std::vector<char> bytes_;
};

inline std::vector<std::uint8_t> concat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace linovex::testing
