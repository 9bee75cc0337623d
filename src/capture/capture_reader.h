#pragma once
// Reading D-channel frames from captures of other tools (and of PcapWriter) through libpcap:
// pcap and pcapng files of link type 177 (LINUX_LAPD) and 203 (LAPD), yielding the frame
// records of the frames file.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "dchannel/frames_file.h"

using pcap_t = struct pcap;

namespace linovex::capture {

// What a file holds, judged by its first octets rather than by its name.
enum class InputKind { Pcap, PcapNg, Text, Empty, Unreadable };

// inputKindOf: the kind of the regular file at path (Unreadable, with a message in error,
// when it cannot be opened or is not a regular file).
InputKind inputKindOf(const std::string& path, std::string& error);
// inputKindOfStart: the kind of a file beginning with these octets (at least four, or all of it).
InputKind inputKindOfStart(std::span<const std::uint8_t> start);

// directionOfLapd: the direction letter ('N', 'U' or '-') of a LAPD frame without a pseudo-
// header, from its C/R bit: commands (I, UI, SABME, DISC frames) carry C/R 1 from the network
// and 0 from the terminal side, responses (UA, DM, FRMR) the opposite. Supervisory and XID
// frames can be either, and too short a frame says nothing: both are unknown ('-').
char directionOfLapd(std::span<const std::uint8_t> octets);

class CaptureReader {
public:
    enum class OpenFailure { None, Unreadable, LinkType };
    // ErrorHandler: a record that cannot be used, with its number (1 for the first record of
    // the file); the record is skipped and reading goes on.
    using ErrorHandler = std::function<void(std::size_t recordNumber, const std::string& message)>;

    // open: opens the capture at path. defaultController is the controller of frames whose
    // capture does not say. nullptr with failure and a message in error when the file cannot
    // be read as a capture or holds frames of another link type.
    static std::unique_ptr<CaptureReader> open(const std::string& path, std::uint32_t defaultController,
                                               ErrorHandler onError, OpenFailure& failure, std::string& error);
    ~CaptureReader();
    CaptureReader(const CaptureReader&) = delete;
    CaptureReader& operator=(const CaptureReader&) = delete;

    std::uint32_t linkType() const { return linkType_; }
    // firstTimeUsec: the time stamp of the first record (microseconds since 1970), none for a
    // capture without records.
    std::optional<std::int64_t> firstTimeUsec();
    // setOrigin: the moment the frames' times count from (timeMs 0); frames before it are skipped.
    void setOrigin(std::int64_t originUsec) { originUsec_ = originUsec; }
    // next: the next usable frame; false at the end of the capture, or when a damaged record
    // ended reading (error() then says why).
    bool next(FrameRecord& frame);
    // error: why reading stopped before the end ("" when it reached the end).
    const std::string& error() const { return error_; }

private:
    CaptureReader(pcap_t* pcap, std::uint32_t linkType, std::uint32_t defaultController, ErrorHandler onError);
    // readRecord: the next record into the look-ahead; false at the end or on a read error.
    bool readRecord();
    // toFrame: the look-ahead record as a frame; false (reported) when it cannot be used.
    bool toFrame(FrameRecord& frame);

    pcap_t* pcap_;
    std::uint32_t linkType_;
    std::uint32_t defaultController_;
    ErrorHandler onError_;
    std::int64_t originUsec_ = 0;
    std::uint32_t lastTimeMs_ = 0;
    std::size_t recordNumber_ = 0;
    bool haveRecord_ = false;
    bool atEnd_ = false;
    std::int64_t recordUsec_ = 0;
    std::uint32_t recordLength_ = 0;   // the frame's length on the line
    std::span<const std::uint8_t> recordData_;
    std::string error_;
};

}  // namespace linovex::capture
