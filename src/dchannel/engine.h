#pragma once
// DChannelEngine: the decoding engine of one monitor: frame intake, call table, call texts
// and the premium-rate alarm, call log, trace, and the option bytes that steer them. It
// reads time only from its clock, writes files only through its file port, and tells
// everything else to its listeners (engine_events.h). One thread uses it at a time.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dchannel/call_table.h"
#include "isdn/direction.h"
#include "dchannel/engine_events.h"
#include "dchannel/engine_ports.h"
#include "dchannel/line_buffer.h"
#include "util/clock.h"

struct NRLIST;

namespace linovex {

class ByteReader;

inline constexpr std::size_t kStatusTextLength = 300;
inline constexpr std::size_t kPremiumTextLength = 50;

// The trace file stays below about this size: a write that finds it larger starts it anew.
inline constexpr std::uint64_t kTraceRestartSize = 300000;

class DChannelEngine {
public:
    // The engine reads only clock; its files are the real ones until setFiles says otherwise.
    explicit DChannelEngine(Clock& clock);
    DChannelEngine(const DChannelEngine&) = delete;
    DChannelEngine& operator=(const DChannelEngine&) = delete;

    // --- ports -------------------------------------------------------------------------
    Clock& clock() const { return *clock_; }
    void setFiles(FilePort& files) { files_ = &files; }
    FilePort& files() const { return *files_; }
    // setClockSetter: what AdjustPcClock sets the machine's clock through; nullptr: nothing.
    void setClockSetter(ClockSetter* setter) { clockSetter_ = setter; }
    EventFanOut& events() { return events_; }
    const EventFanOut& events() const { return events_; }

    // --- option bytes (the window's check boxes and the profile) ------------------------
    std::uint8_t SoundOption = 0;   // ZelSound: play the event sounds
    std::uint8_t LogOption = 0;     // ZelLog: write the call log
    std::uint8_t TraceOption = 0;   // ZelTrace: write the D-channel trace
    std::uint8_t ClockOption = 0;   // ZelTime: set the machine's clock from the network's date and time
    int ControllerCount = 0;        // controllers of the registration, 0 to 8
    std::uint8_t PhoneBookActive = 0;
    NRLIST* PhoneBook = nullptr;    // the phone book list while PhoneBookActive is set

    // Files and folders (end in '/' or empty), as the monitor's start-up found them.
    std::string LogPath = "LINOVEX.TXT";
    std::string TracePath = "TRACE.TXT";
    std::string ProgramFolder;      // LCR.INI for the call-by-call prefixes
    std::string PhoneBookFolder;

    // --- call tracking -----------------------------------------------------------------
    CallTable calls;
    int ClockMatchCount = 0;         // date/time elements in a row that matched the machine's minute
    std::int64_t LastFrameTime = 0;  // seconds since 1970 of the last frame of 3 octets or more
    std::int64_t LastRRTime = 0;     // seconds since 1970 of the last RR frame

    // --- call texts and the premium-rate alarm -----------------------------------------
    std::string StatusText;          // the latest call summary, at most 300 characters
    std::uint8_t PremiumAlarm = 0;   // set when an outgoing call dialled 0190 / 0900; cleared by reset only
    std::string PremiumNumber;       // the dialled premium-rate number as received (50 characters at most)
    std::string PremiumMsn;          // the own number that dialled it
    std::uint8_t LogWritten = 0;     // set whenever a log line was written

    // --- trace state ---------------------------------------------------------------------
    std::uint32_t TraceStartTick = 0;  // tick of the run's first trace write; 0: the next write starts the file anew
    std::uint8_t TraceWritten = 0;     // set whenever the trace file was opened for writing
    char TraceDirectionChar = ' ';     // '<' or '>' for the frame just received, printed once, then blank
    int FrameDirectionFlag = -1;       // 1 when the frame was sent by this side, else 0

    // --- frame intake --------------------------------------------------------------------
    // receiveFrame: the intake of one frame of the driver's trace: its direction (when the
    // trace form carries one) is taken, listeners hear of the frame, then it is decoded on a
    // copy (the intake clears a bit in place). Returns what DecodeDChannelFrame returns;
    // when that is 1, listeners hear that the controller's rows may have changed.
    int receiveFrame(std::uint32_t controller, FrameDirection direction, std::span<const std::uint8_t> octets);

    // DecodeDChannelFrame: the intake of one D-channel frame of controller (1 to 8), length
    // octets from the LAPD address field on. Notes the frame's time, an RR frame's time, and
    // traces I frames and Q.931 UI frames and decodes their message. Clears the poll/final
    // bit of a supervisory or unnumbered frame's control octet in place. Returns 1 when the
    // frame went to the message decoder, else 0: frames below 3 octets (negative lengths
    // included), other supervisory and unnumbered frames, and every frame of another
    // controller number, which never reaches the call table.
    int DecodeDChannelFrame(std::uint32_t controller, std::uint8_t* frame, int length);

    // DecodeQ931Message: decodes one Q.931 message of the frame's terminal (raw TEI octet):
    // call reference and type, the name line of the trace, the call table, sounds, status
    // text and call log, then the element lines. A call reference length other than 0 to 2
    // ends it after nothing. Always 0.
    int DecodeQ931Message(std::uint32_t controller, std::uint8_t tei, const std::uint8_t* message, std::size_t length);

    // publishCallChanges: tells listeners of each of the controller's ten records (from first)
    // that differs from its copy in before, as changed by a message of that type with these
    // information elements. The record a clearing message was found for (found) is told even
    // unchanged: a DISCONNECT to one of the terminals an offered call rings at changes nothing
    // in it, yet its cause is why the call ends.
    void publishCallChanges(std::uint32_t controller, std::uint8_t type, std::span<const std::uint8_t> elements,
                            int first, const std::array<CallRecord, kCallsPerController>& before, int found);

    // SetTraceDirection: what the direction byte of a trace indication means for the frame
    // that follows: FrameDirectionFlag 1 for byte 8 (sent by this side), else 0;
    // TraceDirectionChar '>' for byte 4 (from the network), else '<'.
    void SetTraceDirection(std::uint8_t directionByte);

    // --- call table operations that reach beyond the table --------------------------------
    // TakeCallElements: takes numbers, channel, bearer, HLC (and, with ClockOption, the
    // network's date and time) from a message's elements into the record, then sets the
    // service. Elements shorter than their minimum are passed over.
    void TakeCallElements(int index, const std::uint8_t* elements, std::size_t length);
    // CheckCallTimeouts: over the first count * 10 records, frees at most one busy record:
    // every one when no RR frame came for more than 60 seconds (no log line), else one whose
    // time-out has run out (logged first unless it is). Returns its controller, or 0.
    int CheckCallTimeouts(int count);
    // ClearControllerCalls: frees the controller's 10 records (listeners hear of it) and
    // returns its first index; kNoCall for a controller outside 1 to 8.
    int ClearControllerCalls(std::uint32_t controller);
    // AdjustPcClock: the clock adjustment by a date/time element's minute (ClockOption):
    // between minutes 6 and 54 of both clocks, sets the machine's clock to that minute
    // (second 59 when the machine is ahead, second 0 when behind) and shows "(-) hh:mm" or
    // "(+) hh:mm"; an equal minute counts ClockMatchCount up instead.
    void AdjustPcClock(int networkMinute);

    // --- call texts, alarm and log ---------------------------------------------------------
    // showStatusLine: writes text to the status line unless a premium-rate alarm holds it.
    void showStatusLine(std::string_view text);
    // BuildCallText: StatusText of the record: "own<remote" for incoming, "own>remote" for
    // outgoing calls ("?" for an empty number), with " (name)" when the phone book knows the
    // remote number. With premiumCheck, an outgoing call to 0190 / 0900 (after a PBX's 0 and
    // a call-by-call prefix are taken off) raises PremiumAlarm.
    void BuildCallText(int index, bool premiumCheck);
    // AppendCauseText: rebuilds StatusText and appends ": lokal getrennt" for a call cleared
    // on this side, else ": xxxx text" for every cause element of the message, and shows it.
    void AppendCauseText(int index, const std::uint8_t* elements, std::size_t length);
    // WriteCallLog: plays hangup.wav and appends the call's line to the call log (LogOption
    // on, start time known); a file that cannot be opened loses the line and leaves the call
    // unlogged. A line the file cannot take (a full disk) is kept, with those after it, and
    // written in order once the file takes lines again (see retryPendingLog).
    void WriteCallLog(int index);
    // retryPendingLog: writes the kept log lines, in order, as far as the file takes them.
    void retryPendingLog();
    std::size_t pendingLogLines() const { return pendingLog_.size(); }
    // At most this many log lines are kept while the file takes none; later ones are lost (and said so).
    static constexpr std::size_t kPendingLogLimit = 1000;
    // premiumAlarmText: the alarm text of the status line, "0190-Anruf entdeckt! msn>number".
    std::string premiumAlarmText() const;
    // repeatPremiumAlarm: while the alarm is pending, listeners hear it again (after every
    // manufacturer indication).
    void repeatPremiumAlarm();
    // clearPremiumAlarm: the reset command's end of the alarm.
    void clearPremiumAlarm();
    // phoneBookName: the phone book's name of the remote number called from or by own, the
    // one name lookup of the monitor (NRLISTSearch: channel 0, slot 1, no action); nullopt
    // when the phone book is off or knows the number not. A found entry's name may be empty.
    std::optional<std::string> phoneBookName(std::string_view remote, std::string_view own) const;
    // playEventSound: asks for the sound when SoundOption is on.
    void playEventSound(const char* fileName);

    // --- trace ---------------------------------------------------------------------------
    // TraceWrite: appends one line to the trace file while TraceOption is on. The line is
    // the head (indent 0: date, time and controller; indent n > 0: n - 1 times three
    // blanks), the direction character, the label and a blank when label is given, then the
    // data: length octets in hexadecimal, or, when hexadecimal is false, a text (length -1:
    // up to its zero) with the control codes 0 to 31 named. Data lines wrap after 75
    // characters. The first write of a run and a write that finds the file above 300000
    // bytes start the file anew. A file that cannot be opened loses the line silently.
    void TraceWrite(std::uint32_t controller, const void* data, int length, bool hexadecimal, int indent,
                    const char* label);
    // TraceMessageHeader: the message name line, "name TEI=xx CallRef=xx" at indent 2.
    void TraceMessageHeader(std::uint32_t controller, std::uint8_t tei, std::uint32_t callRef, const char* name);
    // TraceElementText: an element line at indent 3, "label  text", or "label  xx" with
    // octet in hexadecimal when text is nullptr.
    void TraceElementText(std::uint32_t controller, const char* label, const char* text, std::uint8_t octet);
    // TraceElementHex: an element line at indent 3: label, a blank and length octets in
    // hexadecimal (the label alone when length is 0).
    void TraceElementHex(std::uint32_t controller, const char* label, const std::uint8_t* data, int length);
    // TraceElements: the trace lines of a message's information elements (after its name
    // line). Nothing when TraceOption is off. Reads nothing outside the given octets.
    void TraceElements(std::uint32_t controller, const std::uint8_t* elements, std::size_t length);
    // TraceNumberInfo: the detail lines of a number: type of number and numbering plan of
    // octet3, screening and presentation of octet3a when bit 8 of octet3 is clear, and the
    // reason for redirection when reason is not 0xFF and its bits 0x70 are clear.
    void TraceNumberInfo(std::uint32_t controller, std::uint8_t octet3, std::uint8_t octet3a, std::uint8_t reason);
    // TraceLocation: the detail line of a location value (cause, progress); none for values
    // without a text.
    void TraceLocation(std::uint32_t controller, std::uint8_t location);
    // TraceFacility: the summary line of a supplementary-service facility (component and
    // operation) at indent 9; nothing for contents below 6 octets. Never reads past content.
    void TraceFacility(std::uint32_t controller, const ByteReader& content);

private:
    void writeTraceLine(std::string_view line);
    void writeTraceData(std::uint32_t controller, std::string_view bytes, bool hexadecimal, int indent,
                        const char* label);
    void checkPremiumNumber(CallRecord& r);

    // appendLogLine: the line to the log after the kept ones; false when the file could not
    // be opened at all (the line is not kept then).
    bool appendLogLine(const std::string& line);
    void keepLogLine(const std::string& line);
    void appendStatus(std::string_view more);

    Clock* clock_;
    FilePort* files_;
    ClockSetter* clockSetter_ = nullptr;
    EventFanOut events_;
    LineBuffer traceLine_;
    std::deque<std::string> pendingLog_;
    std::size_t droppedLogLines_ = 0;
    bool logFailing_ = false;
    bool logUnopenedSaid_ = false;  // a lost line of a call log that cannot be opened was said
    std::string traceText_;  // composed message and element lines
};

// callDurationSeconds: a call's duration as the call log gives it: whole seconds from the
// connection's tick to now, a call connected for less than a second counting one; 0 for a
// call never connected (connectTick 0). Every output that tells a duration takes this one.
std::uint32_t callDurationSeconds(std::uint32_t connectTick, std::uint32_t now);

// messageName: the 17-character trace name of a message type ("Q931(xx)" and nine blanks
// for a type without a name), in a buffer that stays valid until the next call.
const char* messageName(std::uint8_t type);

// controlCodeName: the trace's name of a control code 0 to 31 ("-NUL-" .. "-US-"), or
// nullptr for any other code.
const char* controlCodeName(std::uint8_t code);

// FindFirstString: the first primitive string in a tag-length-value argument (descending
// into context-specific constructed elements, passing over enumerations and one-octet
// values) into text (capacity bytes with terminator, cut to fit, ended at a zero octet).
// Returns true when the text is not empty; stops at a stated length that passes the end.
bool FindFirstString(char* text, std::size_t capacity, const ByteReader& data);

}  // namespace linovex
