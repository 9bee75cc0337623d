/*
 * Recognises what kind of input a file holds and reads LAPD frames from a capture through libpcap.
 * Opening checks the file and its link type and then hands the libpcap handle to the reader.
 * Reading has two stages: one fetches a raw record into the members, the other checks it and
 * converts it to a frame with direction, controller and time relative to the origin. A record that
 * fails a check is reported and skipped, whereas an error from libpcap ends the reading.
 */
#include "capture/capture_reader.h"

#include <fcntl.h>
#include <pcap/pcap.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "capture/lapd_capture.h"

namespace linovex::capture {

namespace {

constexpr std::int64_t kMicrosPerMilli = 1000;
constexpr std::int64_t kMicrosPerSecond = 1000000;
// The frames file's bound: milliseconds since the start stay inside 32 bits.
constexpr std::int64_t kMaxTimeMs = std::int64_t{kMaxTimeSeconds} * 1000;
constexpr std::size_t kMagicSize = 4;

// Control field values of the unnumbered frames, with the P/F bit cleared.
constexpr std::uint8_t kPollFinalBit = 0x10;
constexpr std::uint8_t kUi = 0x03;
constexpr std::uint8_t kSabme = 0x6F;
constexpr std::uint8_t kDisc = 0x43;
constexpr std::uint8_t kUa = 0x63;
constexpr std::uint8_t kDm = 0x0F;
constexpr std::uint8_t kFrmr = 0x87;
constexpr std::uint8_t kCommandResponseBit = 0x02;

// Reads two octets in network byte order: 0x01 0x02 gives 0x0102. Both octets must be present.
std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

// openRegular: a descriptor of the regular file at path, -1 with a message otherwise.
// O_NONBLOCK: a FIFO named by mistake must not hold the program at the open.
int openRegular(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return -1;
    }
    // The check uses the open descriptor and not the path, so it applies to the very file that is
    // read afterwards.
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = path + " is not a regular file";
        ::close(fd);
        return -1;
    }
    // Non-blocking mode was wanted for the open alone. If it cannot be switched off, the
    // descriptor is still returned.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

}  // namespace

// Text is the fallback for whatever matches no magic, including a start of one to three bytes, and
// says nothing about whether the content can be parsed.
InputKind inputKindOfStart(std::span<const std::uint8_t> start) {
    if (start.empty()) return InputKind::Empty;
    if (start.size() >= kMagicSize) {
        static constexpr std::array<std::array<std::uint8_t, kMagicSize>, 4> kPcapMagics{{
            {0xD4, 0xC3, 0xB2, 0xA1},  // microseconds, little-endian
            {0xA1, 0xB2, 0xC3, 0xD4},  // microseconds, big-endian
            {0x4D, 0x3C, 0xB2, 0xA1},  // nanoseconds, little-endian
            {0xA1, 0xB2, 0x3C, 0x4D},  // nanoseconds, big-endian
        }};
        static constexpr std::array<std::uint8_t, kMagicSize> kPcapNgMagic{0x0A, 0x0D, 0x0D, 0x0A};
        for (const auto& magic : kPcapMagics) {
            if (std::equal(magic.begin(), magic.end(), start.begin())) return InputKind::Pcap;
        }
        if (std::equal(kPcapNgMagic.begin(), kPcapNgMagic.end(), start.begin())) return InputKind::PcapNg;
    }
    return InputKind::Text;
}

InputKind inputKindOf(const std::string& path, std::string& error) {
    const int fd = openRegular(path, error);
    if (fd < 0) return InputKind::Unreadable;
    std::array<std::uint8_t, kMagicSize> start{};
    std::size_t got = 0;
    // A read may deliver fewer bytes than asked for or be interrupted by a signal, so it is
    // repeated until four bytes are there or the file ends.
    while (got < start.size()) {
        const ssize_t n = ::read(fd, start.data() + got, start.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read " + path + ": " + std::strerror(errno);
            ::close(fd);
            return InputKind::Unreadable;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Passes just the bytes read; the zeros left in the array would otherwise make an empty file
    // look like text.
    return inputKindOfStart(std::span(start).first(got));
}

// Derives the sender from the C/R bit of the first address octet: in LAPD the network sets it in
// commands and clears it in responses, and the user side does the opposite. For 02 FF 03 the
// control octet is UI, a command, and the bit is set, so the result is 'N'. A UA with the bit set
// gives 'U'. The result is '-' where the control field does not tell commands from responses.
char directionOfLapd(std::span<const std::uint8_t> octets) {
    constexpr std::size_t kControlIndex = 2;
    if (octets.size() <= kControlIndex) return '-';
    const std::uint8_t control = octets[kControlIndex];
    bool command = false;
    if ((control & 0x01) == 0) {
        command = true;  // I frame
    } else if ((control & 0x03) == 0x01) {
        return '-';  // supervisory: RR, RNR, REJ are commands or responses
    } else {
        // With the P/F bit cleared, SABME matches one case whether it arrives as 0x6F or 0x7F.
        switch (static_cast<std::uint8_t>(control & ~kPollFinalBit)) {
            case kUi:
            case kSabme:
            case kDisc: command = true; break;
            case kUa:
            case kDm:
            case kFrmr: command = false; break;
            default: return '-';  // XID and unknown frames
        }
    }
    const bool commandResponse = (octets[0] & kCommandResponseBit) != 0;
    return commandResponse == command ? 'N' : 'U';
}

// Ownership moves on with each step: the descriptor goes to the stream, the stream to libpcap, and
// the libpcap handle to the reader. Each failure path closes what is held at that point. The
// failure value is preset to Unreadable, so the early returns need not set it.
std::unique_ptr<CaptureReader> CaptureReader::open(const std::string& path, std::uint32_t defaultController,
                                                   ErrorHandler onError, OpenFailure& failure, std::string& error) {
    failure = OpenFailure::Unreadable;
    const int fd = openRegular(path, error);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    std::array<char, PCAP_ERRBUF_SIZE> message{};
    // Asks for microseconds, so that libpcap scales nanosecond captures and tv_usec has one
    // meaning for both kinds.
    pcap_t* pcap = pcap_fopen_offline_with_tstamp_precision(file, PCAP_TSTAMP_PRECISION_MICRO, message.data());
    if (pcap == nullptr) {
        error = path + " is not a readable capture: " + message.data();
        // When libpcap refuses the file, the stream still belongs to this function. After a
        // successful open, pcap_close closes it.
        std::fclose(file);
        return nullptr;
    }
    const int linkType = pcap_datalink(pcap);
    if (linkType != static_cast<int>(kLinkTypeLinuxLapd) && linkType != static_cast<int>(kLinkTypeLapd)) {
        const char* name = pcap_datalink_val_to_name(linkType);
        error = path + " holds frames of link type " + std::to_string(linkType) + " (" +
                (name != nullptr ? name : "unknown") + "), not LAPD: only LINUX_LAPD (177) and LAPD (203) are read";
        failure = OpenFailure::LinkType;
        pcap_close(pcap);
        return nullptr;
    }
    failure = OpenFailure::None;
    return std::unique_ptr<CaptureReader>(
        new CaptureReader(pcap, static_cast<std::uint32_t>(linkType), defaultController, std::move(onError)));
}

CaptureReader::CaptureReader(pcap_t* pcap, std::uint32_t linkType, std::uint32_t defaultController,
                             ErrorHandler onError)
    : pcap_(pcap), linkType_(linkType), defaultController_(defaultController), onError_(std::move(onError)) {}

CaptureReader::~CaptureReader() { pcap_close(pcap_); }

// Fetches one raw record into the members. recordData_ points into libpcap's own buffer and is
// valid until the next read, so the record has to be converted before this is called again. Once
// the end or an error is met, atEnd_ keeps libpcap from being called again.
bool CaptureReader::readRecord() {
    if (atEnd_) return false;
    pcap_pkthdr* header = nullptr;
    const std::uint8_t* data = nullptr;
    const int result = pcap_next_ex(pcap_, &header, &data);
    if (result != 1) {
        atEnd_ = true;
        // For a capture file PCAP_ERROR_BREAK is the regular end; other results leave a message in
        // error_.
        if (result != PCAP_ERROR_BREAK) {
            error_ = "capture damaged after record " + std::to_string(recordNumber_) + ": " + pcap_geterr(pcap_);
        }
        return false;
    }
    ++recordNumber_;
    recordUsec_ = static_cast<std::int64_t>(header->ts.tv_sec) * kMicrosPerSecond + header->ts.tv_usec;
    recordLength_ = header->len;
    recordData_ = std::span(data, header->caplen);
    haveRecord_ = true;
    return true;
}

// Reads the first record ahead and leaves haveRecord_ set, so next() still delivers that record.
// It has to be called before next() consumes the record; after that, or for a capture without
// records, it returns nothing.
std::optional<std::int64_t> CaptureReader::firstTimeUsec() {
    if (recordNumber_ == 0) readRecord();
    if (recordNumber_ != 1 || !haveRecord_) return std::nullopt;
    return recordUsec_;
}

bool CaptureReader::next(FrameRecord& frame) {
    for (;;) {
        if (!haveRecord_ && !readRecord()) return false;
        // Cleared before the conversion, so that a rejected record is not tried again and the loop
        // moves on to the following one.
        haveRecord_ = false;
        if (toFrame(frame)) return true;
    }
}

// Controller and direction are written before the last checks, so after a false result the frame
// may be partly changed. The member lastTimeMs_ changes just for accepted frames.
bool CaptureReader::toFrame(FrameRecord& frame) {
    const auto reject = [&](const std::string& message) {
        if (onError_) onError_(recordNumber_, message);
        return false;
    };
    if (recordData_.size() < recordLength_) {
        return reject("frame cut to " + std::to_string(recordData_.size()) + " of " + std::to_string(recordLength_) +
                      " octets by the capture's snapshot length");
    }
    std::span<const std::uint8_t> octets = recordData_;
    frame.controller = defaultController_;
    if (linkType_ == kLinkTypeLinuxLapd) {
        if (octets.size() < kPseudoHeaderSize) return reject("record shorter than the 16-octet LINUX_LAPD header");
        const std::uint8_t* header = octets.data();
        const std::uint16_t packetType = be16(header + kPacketTypeOffset);
        const std::uint16_t addressLength = be16(header + kAddressLengthOffset);
        const bool networkSide = addressLength > kNetworkSideIndex && header[kAddressOffset + kNetworkSideIndex] != 0;
        // On a capture taken on the network side, what it received came from the terminals.
        if (packetType == kPacketHost) {
            frame.direction = networkSide ? 'U' : 'N';
        } else if (packetType == kPacketOutgoing) {
            frame.direction = networkSide ? 'N' : 'U';
        } else {
            frame.direction = '-';
        }
        // A zero octet, or an address too short to contain it, keeps the default controller.
        if (addressLength > kControllerIndex && header[kAddressOffset + kControllerIndex] != 0) {
            frame.controller = header[kAddressOffset + kControllerIndex];
        }
        octets = octets.subspan(kPseudoHeaderSize);
    } else {
        frame.direction = directionOfLapd(octets);
    }
    // Also catches a record that consists of the 16-octet pseudo header alone.
    if (octets.empty()) return reject("frame without octets");
    if (octets.size() > kMaxFrameOctets) return reject("frame longer than " + std::to_string(kMaxFrameOctets) + " octets");
    // Has to precede the division, which rounds toward zero: a record 500 microseconds early would
    // otherwise become 0 ms and pass.
    if (recordUsec_ < originUsec_) return reject("frame time lies before the start");
    const std::int64_t ms = (recordUsec_ - originUsec_) / kMicrosPerMilli;
    if (ms > kMaxTimeMs) return reject("frame time lies more than 4000000 seconds after the start");
    // Equal times are accepted, since several frames can fall into one millisecond.
    if (ms < lastTimeMs_) return reject("time goes backwards");
    // The checks above keep the value between 0 and the 32-bit bound, so the cast loses nothing.
    lastTimeMs_ = static_cast<std::uint32_t>(ms);
    frame.timeMs = lastTimeMs_;
    // Copies the octets, because libpcap's buffer is reused by the next read.
    frame.octets.assign(octets.begin(), octets.end());
    return true;
}

}  // namespace linovex::capture
