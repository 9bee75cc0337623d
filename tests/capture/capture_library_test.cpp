// The capture writer and reader on their own: the pcap bytes, the append rule, flushing,
// write failures, and reading frames back from captures made by the writer and by hand.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <array>
#include <string>
#include <vector>

#include "capture/capture_reader.h"
#include "capture/pcap_writer.h"
#include "capture_support.h"

namespace linovex::testing {
namespace {

using capture::CaptureReader;
using capture::InputKind;
using capture::PcapWriter;

using Bytes = std::vector<std::uint8_t>;
std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The 24 octets that open each capture of the writer, spelled out here rather than taken from the
// writer, so that a change to its header makes the tests fail.
const Bytes kFileHeader = {0xD4, 0xC3, 0xB2, 0xA1, 0x02, 0x00, 0x04, 0x00, 0, 0, 0, 0, 0, 0, 0, 0,
                           0xFF, 0xFF, 0x00, 0x00, 0xB1, 0x00, 0x00, 0x00};
constexpr std::int64_t k2004 = 1072915200;  // 2004-01-01 00:00:00 UTC

// A failed open is reported with its reason but still returns null, because gtest's ASSERT macros
// cannot be used in a function that returns a value.
std::unique_ptr<PcapWriter> openWriter(const std::string& path, bool flushEachFrame = true) {
    std::string error;
    auto writer = PcapWriter::open(path, flushEachFrame, error);
    EXPECT_NE(writer, nullptr) << error;
    return writer;
}

// Skipped records and a failed read are kept apart: a record in rejected does not end the reading,
// while error holds the reason why the file could not be opened or read to its end.
struct ReadResult {
    std::vector<FrameRecord> frames;
    std::vector<std::string> rejected;  // "<record>: <message>"
    std::string error;
};

// Reads a whole capture the way a caller must: open, set the origin, then call next() until it
// returns false. Frame times count from the origin, so with an origin of 10 s a record at 12 s
// gets timeMs 2000.
ReadResult readAll(const std::string& path, std::int64_t originUsec, std::uint32_t defaultController = 1) {
    ReadResult r;
    CaptureReader::OpenFailure failure{};
    std::string error;
    auto reader = CaptureReader::open(
        path, defaultController,
        [&](std::size_t n, const std::string& m) { r.rejected.push_back(std::to_string(n) + ": " + m); }, failure,
        error);
    if (reader == nullptr) {
        // No reader exists to ask, so the text from open() is the result, with no frames.
        r.error = error;
        return r;
    }
    reader->setOrigin(originUsec);
    FrameRecord f;
    while (reader->next(f)) r.frames.push_back(f);
    // Also empty after a clean end of file, which next() alone does not tell from a failure.
    r.error = reader->error();
    return r;
}

TEST(PcapWriter, WritesTheFileHeaderAndLinuxLapdRecords) {
    TempDir dir;
    {
        // The inner block destroys the writer before the file is compared, so everything it holds
        // has been written.
        auto writer = openWriter(dir.file("c.pcap"));
        ASSERT_TRUE(writer->write(3, 4, (k2004 + 1) * 1000000 + 250000, Bytes{0x02, 0xFF, 0x03, 0x08}));
        ASSERT_TRUE(writer->write(1, 8, k2004 * 1000000 + 999999, Bytes{0x00, 0x81}));
        // Direction byte 0 here and 5 below are neither 4 nor 8, and the expected pseudo-headers
        // carry packet type 3 for both, against 0 for direction 4 and 4 for direction 8.
        ASSERT_TRUE(writer->write(2, 0, 0, Bytes{0x01}));
        ASSERT_TRUE(writer->write(300, 5, 0, Bytes{0x01}));  // no room for this controller; odd direction byte
    }
    // Each record is a 16-octet record header, a 16-octet pseudo-header and the frame. The two
    // lengths in the record header count the last two parts, so the frames of 4, 2, 1 and 1 octets
    // give 20, 18, 17 and 17. Controller 300 is stored as 0.
    const Bytes expected = concat(
        concat(concat(concat(kFileHeader,
                             {0x01, 0x63, 0xF3, 0x3F, 0x90, 0xD0, 0x03, 0x00, 20, 0, 0, 0, 20, 0, 0, 0,  //
                              0x00, 0x00, 0x20, 0xFD, 0x00, 0x02, 0x00, 0x03, 0, 0, 0, 0, 0, 0, 0x00, 0x30,
                              0x02, 0xFF, 0x03, 0x08}),
                      {0x00, 0x63, 0xF3, 0x3F, 0x3F, 0x42, 0x0F, 0x00, 18, 0, 0, 0, 18, 0, 0, 0,  //
                       0x00, 0x04, 0x20, 0xFD, 0x00, 0x02, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0x00, 0x30, 0x00, 0x81}),
               {0, 0, 0, 0, 0, 0, 0, 0, 17, 0, 0, 0, 17, 0, 0, 0,  //
                0x00, 0x03, 0x20, 0xFD, 0x00, 0x02, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0x00, 0x30, 0x01}),
        {0, 0, 0, 0, 0, 0, 0, 0, 17, 0, 0, 0, 17, 0, 0, 0,  //
         0x00, 0x03, 0x20, 0xFD, 0x00, 0x02, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0x00, 0x30, 0x01});
    EXPECT_EQ(dir.read("c.pcap"), str(expected));
}

TEST(PcapWriter, AppendsOnlyToItsOwnCapturesAndNeverOverwritesAnother) {
    // Made by the test's own builder with link type 177, so the append rule is tried on a capture
    // that the writer under test did not produce.
    const std::string ownOneRecord =
        PcapBuilder(177).record(1, 0, concat(linuxLapdHeader(0, 0, 1), {0x02, 0x01})).bytes();
    struct Case {
        const char* name;
        std::string existing;  // "" for no file
        bool appended;         // written behind the existing content rather than to TRACE-1.PCAP
    };
    // A capture lacking only the last octet of its last record is passed over like a text file.
    // Appending there would make a reader take the first octet of the new record as the end of the
    // old one.
    const std::vector<Case> cases = {
        {"no file", "", true},
        {"own capture", ownOneRecord, true},
        {"own header only", str(kFileHeader), true},
        {"text file", "0.000 1 N 02 FF 03 08\n", false},
        {"other link type", PcapBuilder(1).bytes(), false},
        {"own capture cut in a record", ownOneRecord.substr(0, ownOneRecord.size() - 1), false},
        {"short header", str(kFileHeader).substr(0, 20), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Told by the case's name, since an empty string stands for no file here and must not
        // create an empty one.
        const bool existed = c.name != std::string("no file");
        if (existed) dir.write("TRACE.PCAP", c.existing);
        auto writer = openWriter(dir.file("TRACE.PCAP"));
        ASSERT_TRUE(writer->write(1, 4, 2000000, Bytes{0x02, 0x01}));
        EXPECT_EQ(writer->path(), dir.file(c.appended ? "TRACE.PCAP" : "TRACE-1.PCAP"));
        // Closes the capture, so the checks below see its final content.
        writer.reset();
        if (c.appended) {
            // Without an earlier file the writer starts with its own header, so that is the
            // expected beginning.
            const std::string before = existed ? c.existing : str(kFileHeader);
            EXPECT_EQ(dir.read("TRACE.PCAP").substr(0, before.size()), before);
            // More than 24 octets means that a record was there before, hence two frames; a bare
            // header or a new file ends up with one.
            EXPECT_EQ(readAll(dir.file("TRACE.PCAP"), 0).frames.size(), existed && c.existing.size() > 24 ? 2u : 1u);
        } else {
            EXPECT_EQ(dir.read("TRACE.PCAP"), c.existing);
            // The next start goes on with the numbered capture.
            auto again = openWriter(dir.file("TRACE.PCAP"));
            ASSERT_TRUE(again->write(1, 4, 2000000, Bytes{0x02, 0x01}));
            EXPECT_EQ(again->path(), dir.file("TRACE-1.PCAP"));
            again.reset();
            // One frame from each of the two writers, which shows that the second continued
            // TRACE-1.PCAP instead of opening a TRACE-2.PCAP.
            EXPECT_EQ(readAll(dir.file("TRACE-1.PCAP"), 0).frames.size(), 2u);
        }
    }
}

// TimeOrder::Forward: a capture is continued only by frames not earlier than its last record;
// an earlier first frame goes to the next numbered sibling that takes it, and the capture
// passed over stays as it was.
TEST(PcapWriter, ForwardTimeOrderNeverAppendsFramesThatGoBack) {
    // The record lies 500 microseconds after the full second, so recordAt(5) stands at 5000500.
    // The cases 5000500 and 5000499 thus test both sides of the limit: an equal time is accepted,
    // one microsecond less is not.
    const auto recordAt = [](std::uint32_t seconds) {
        return PcapBuilder(177).record(seconds, 500, concat(linuxLapdHeader(0, 0, 1), {0x02, 0x01})).bytes();
    };
    struct Case {
        const char* name;
        std::vector<std::string> existing;  // TRACE.PCAP, TRACE-1.PCAP, ...
        std::int64_t firstUsec;
        PcapWriter::TimeOrder order;
        const char* writtenTo;
        const char* redirected;  // the start of the reason, "" for none
    };
    using enum PcapWriter::TimeOrder;
    // In the case where the sibling takes the frame, 4000000 lies before the 5000500 of TRACE.PCAP
    // but after the 3000500 of TRACE-1.PCAP. With a sibling at 4000500 and a frame at 3000000 both
    // are passed over, and a new TRACE-2.PCAP is made.
    const std::vector<Case> cases = {
        {"later frame", {recordAt(5)}, 6000000, Forward, "TRACE.PCAP", ""},
        {"frame at the same time", {recordAt(5)}, 5000500, Forward, "TRACE.PCAP", ""},
        {"header only", {str(kFileHeader)}, 0, Forward, "TRACE.PCAP", ""},
        {"earlier frame", {recordAt(5)}, 5000499, Forward, "TRACE-1.PCAP", "TRACE.PCAP holds frames later"},
        {"earlier than the sibling too", {recordAt(5), recordAt(4)}, 3000000, Forward, "TRACE-2.PCAP",
         "TRACE.PCAP holds frames later"},
        {"sibling takes it", {recordAt(5), recordAt(3)}, 4000000, Forward, "TRACE-1.PCAP",
         "TRACE.PCAP holds frames later"},
        {"foreign file, then an earlier frame", {"notes\n", recordAt(5)}, 1000000, Forward, "TRACE-2.PCAP",
         "TRACE.PCAP is not a capture"},
        {"earlier frame in any order", {recordAt(5)}, 1000000, Any, "TRACE.PCAP", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::vector<std::string> names;
        for (std::size_t i = 0; i < c.existing.size(); ++i) {
            names.push_back(i == 0 ? "TRACE.PCAP" : "TRACE-" + std::to_string(i) + ".PCAP");
            dir.write(names.back(), c.existing[i]);
        }
        std::string error;
        auto writer = PcapWriter::open(dir.file("TRACE.PCAP"), true, error, c.order);
        ASSERT_NE(writer, nullptr) << error;
        // The target depends on the time of the first frame, which open() is not given, so path()
        // and redirected() are checked only after writing.
        ASSERT_TRUE(writer->write(1, 4, c.firstUsec, Bytes{0x02, 0x01}));
        // The second frame must follow the first into the same file; the size check at the end
        // counts both.
        ASSERT_TRUE(writer->write(1, 4, c.firstUsec + 1, Bytes{0x02, 0x01}));
        EXPECT_EQ(writer->path(), dir.file(c.writtenTo));
        const std::string why = c.redirected;
        // rfind with position 0 tests for a prefix. An empty prefix matches any text, so the next
        // line also checks that a reason is present exactly when one is expected.
        EXPECT_EQ(writer->redirected().rfind(why.empty() ? "" : dir.file(why), 0), 0u) << writer->redirected();
        EXPECT_EQ(writer->redirected().empty(), why.empty()) << writer->redirected();
        writer.reset();
        std::string before = str(kFileHeader);  // of a capture made new
        for (std::size_t i = 0; i < names.size(); ++i) {
            // The file written to must begin with its old content; each other existing file must
            // be unchanged as a whole.
            if (names[i] == c.writtenTo) before = c.existing[i];
            else EXPECT_EQ(dir.read(names[i]), c.existing[i]) << names[i] << " passed over, yet changed";
        }
        // Both frames behind what was there: a record header, the pseudo-header, two octets each.
        const std::string written = dir.read(c.writtenTo);
        EXPECT_EQ(written.substr(0, before.size()), before);
        // Two records of 34 octets add 68, so a newly made capture ends at 24 + 68 = 92 octets.
        EXPECT_EQ(written.size(), before.size() + 2 * (16 + 16 + 2));
    }
}

TEST(PcapWriter, NumberedNamesKeepTheExtension) {
    EXPECT_EQ(PcapWriter::numberedPath("/a/TRACE.PCAP", 2), "/a/TRACE-2.PCAP");
    EXPECT_EQ(PcapWriter::numberedPath("/a.b/trace", 1), "/a.b/trace-1");
    EXPECT_EQ(PcapWriter::numberedPath(".hidden", 3), ".hidden-3");
}

TEST(PcapWriter, FlushesEachFrameOrGathersThem) {
    TempDir dir;
    auto each = openWriter(dir.file("each.pcap"), true);
    auto gathered = openWriter(dir.file("gathered.pcap"), false);
    // Both writers get the same frame, so the two files can be compared octet by octet after the
    // flush.
    for (auto* w : {each.get(), gathered.get()}) ASSERT_TRUE(w->write(1, 4, 0, Bytes{0x02, 0x01, 0x7F}));
    // Readable while the writer still holds the file open.
    EXPECT_EQ(readAll(dir.file("each.pcap"), 0).frames.size(), 1u);
    // Only the file header is on disk; the frame is still held by the writer.
    EXPECT_EQ(dir.read("gathered.pcap").size(), 24u);
    ASSERT_TRUE(gathered->flush());
    EXPECT_EQ(dir.read("gathered.pcap"), dir.read("each.pcap"));
}

TEST(PcapWriter, AFailedWriteLeavesOnlyWholeRecords) {
    TempDir dir;
    const std::string path = dir.file("full.pcap");
    // A child with a file size limit: the second record no longer fits in whole.
    const pid_t pid = fork();
    // The limit applies to a whole process, so it is set in a child and the test program keeps its
    // own. With SIGXFSZ ignored, a write beyond the limit fails with an error instead of ending
    // the child.
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // The limit is 79 octets. Header and first record take 24 + 32 + 3 = 59, which leaves 20
        // for a second record that needs 35.
        const rlimit limit{24 + 32 + 3 + 20, 24 + 32 + 3 + 20};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(10);
        std::string error;
        auto writer = PcapWriter::open(path, true, error);
        if (writer == nullptr) _exit(11);
        if (!writer->write(1, 4, 0, Bytes{0x02, 0x01, 0x7F})) _exit(12);
        if (writer->write(1, 4, 0, Bytes{0x02, 0x01, 0x7F})) _exit(13);
        // After the failure there must be an error text, and a shorter frame must be refused as
        // well.
        if (writer->error().empty() || writer->write(1, 4, 0, Bytes{0x01})) _exit(14);
        // _exit skips the exit handlers and stream buffers inherited from the parent. The distinct
        // codes tell the parent which step went wrong.
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The 20 octets of the second record that would still have fitted must not remain in the file.
    EXPECT_EQ(dir.read("full.pcap").size(), 24u + 32u + 3u);
    const ReadResult r = readAll(path, 0);
    EXPECT_EQ(r.frames.size(), 1u);
    EXPECT_EQ(r.error, "");
}

TEST(CaptureReader, InputKindComesFromTheFirstOctets) {
    struct Case {
        Bytes start;
        InputKind kind;
    };
    // The Pcap starts are two magic numbers, each in both octet orders. The first two octets of a
    // magic number are not enough and count as text, while no octets at all are a kind of their
    // own.
    const std::vector<Case> cases = {
        {{0xD4, 0xC3, 0xB2, 0xA1, 2}, InputKind::Pcap},   {{0xA1, 0xB2, 0xC3, 0xD4}, InputKind::Pcap},
        {{0x4D, 0x3C, 0xB2, 0xA1}, InputKind::Pcap},      {{0xA1, 0xB2, 0x3C, 0x4D}, InputKind::Pcap},
        {{0x0A, 0x0D, 0x0D, 0x0A, 0}, InputKind::PcapNg}, {{'0', '.', '0', '0', ' '}, InputKind::Text},
        {{0xD4, 0xC3}, InputKind::Text},                  {{}, InputKind::Empty},
    };
    for (const Case& c : cases) EXPECT_EQ(capture::inputKindOfStart(c.start), c.kind) << str(c.start);
    TempDir dir;
    ::mkfifo(dir.file("fifo").c_str(), 0600);
    // Nothing writes to this FIFO, so an ordinary blocking open for reading would hang the test.
    std::string error;
    EXPECT_EQ(capture::inputKindOf(dir.file("fifo"), error), InputKind::Unreadable);  // and does not block
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    EXPECT_EQ(capture::inputKindOf(dir.write("empty", ""), error), InputKind::Empty);
}

TEST(CaptureReader, DirectionOfPlainLapdComesFromTheCommandResponseBit) {
    struct Case {
        Bytes octets;
        char direction;
    };
    // The C/R bit is 0x02 of the first octet. The network sends commands with 1 and responses with
    // 0, the terminal the other way round, so the bit helps only when the control field settles
    // which of the two the frame is. A UA is always a response: with 0x02 it comes from the
    // terminal, with 0x00 from the network. RR and XID can be either and give no direction.
    const std::vector<Case> cases = {
        {{0x00, 0x81, 0x00, 0x00, 0x08}, 'U'},  // I frame, C/R 0: command from the terminal
        {{0x02, 0x81, 0x00, 0x02, 0x08}, 'N'},  // I frame, C/R 1: command from the network
        {{0x02, 0xFF, 0x03, 0x08}, 'N'},        // UI command from the network
        {{0x00, 0x81, 0x7F}, 'U'},              // SABME with P, command from the terminal
        {{0x02, 0x81, 0x53}, 'N'},              // DISC with P from the network
        {{0x02, 0x81, 0x73}, 'U'},              // UA with F, C/R 1: response from the terminal
        {{0x00, 0x81, 0x73}, 'N'},              // UA, C/R 0: response from the network
        {{0x00, 0x81, 0x1F}, 'N'},              // DM with F from the network
        {{0x02, 0x81, 0x01, 0x02}, '-'},        // RR: command or response
        {{0x00, 0x81, 0xAF}, '-'},              // XID
        {{0x02, 0x81}, '-'},                    // no control field
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        EXPECT_EQ(capture::directionOfLapd(c.octets), c.direction);
    }
}

TEST(CaptureReader, ReadsBackWhatTheWriterWrote) {
    TempDir dir;
    // The values sit at the reader's limits: 3999999999 ms is just under 4000000 seconds, and 1024
    // octets is the longest frame accepted. Two frames share the time 1, which does not count as
    // going backwards.
    const std::vector<FrameRecord> written = {
        {0, 1, 'N', {0x02, 0xFF, 0x03, 0x08, 0x01, 0x01, 0x05}},
        {1, 2, 'U', {0x00, 0x81, 0x00, 0x00}},
        {1, 8, '-', {0x02, 0x81, 0x01, 0x02}},
        {3999999999, 3, 'N', Bytes(1024, 0x5A)},
    };
    {
        // Opened without flushing each frame, so the end of the block must bring the gathered
        // records to disk.
        auto writer = openWriter(dir.file("c.pcap"), false);
        for (const FrameRecord& f : written) {
            // The writer takes absolute microseconds: the start in milliseconds plus the frame's
            // offset, times 1000. Reading with the same start as origin gives the offset back.
            writer->write(f.controller, traceDirectionByte(f.direction), (k2004 * 1000 + f.timeMs) * 1000, f.octets);
        }
    }
    const ReadResult r = readAll(dir.file("c.pcap"), k2004 * 1000000);
    EXPECT_EQ(r.error, "");
    EXPECT_TRUE(r.rejected.empty());
    ASSERT_EQ(r.frames.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.frames[i].timeMs, written[i].timeMs);
        EXPECT_EQ(r.frames[i].controller, written[i].controller);
        EXPECT_EQ(r.frames[i].direction, written[i].direction);
        EXPECT_EQ(r.frames[i].octets, written[i].octets);
    }
}

TEST(CaptureReader, PseudoHeaderOfOtherToolsAndLapdWithoutOne) {
    TempDir dir;
    // A network-side capture (addr[0] 1) with a one-octet address: no controller in it.
    const Bytes frame = {0x02, 0x81, 0x00, 0x02};
    dir.write("nt.pcap", PcapBuilder(177)
                             .record(1, 0, concat(linuxLapdHeader(0, 1, 0, 1), frame))
                             .record(2, 0, concat(linuxLapdHeader(4, 1, 7, 1), frame))
                             .record(3, 0, concat(linuxLapdHeader(3, 1, 0, 1), frame))
                             .bytes());
    // Default controller 5 must appear in all three frames, including the second, whose header has
    // a 7 where the others have 0.
    const ReadResult nt = readAll(dir.file("nt.pcap"), 0, 5);
    ASSERT_EQ(nt.frames.size(), 3u);
    // The same octets give three results, so the packet type in the pseudo-header decides and not
    // the C/R bit. Seen from the network side, a received frame (0) comes from the terminal and a
    // sent one (4) from the network.
    EXPECT_EQ(std::string({nt.frames[0].direction, nt.frames[1].direction, nt.frames[2].direction}), "UN-");
    for (const FrameRecord& f : nt.frames) EXPECT_EQ(f.controller, 5u);
    EXPECT_EQ(nt.frames[2].timeMs, 3000u);

    // Link type 203 has no pseudo-header: the direction comes from the frame itself and the
    // controller from the caller's default.
    dir.write("lapd.pcap", PcapBuilder(203).record(10, 500, frame).record(11, 0, {0x00, 0x81, 0x01, 0x02}).bytes());
    const ReadResult lapd = readAll(dir.file("lapd.pcap"), 10 * 1000000, 2);
    ASSERT_EQ(lapd.frames.size(), 2u);
    EXPECT_EQ(lapd.frames[0].direction, 'N');
    EXPECT_EQ(lapd.frames[0].octets, frame);
    // The record lies 500 microseconds after the origin, which is cut to 0 ms.
    EXPECT_EQ(lapd.frames[0].timeMs, 0u);
    EXPECT_EQ(lapd.frames[1].direction, '-');
    EXPECT_EQ(lapd.frames[1].controller, 2u);
}

TEST(CaptureReader, UnusableRecordsAreSkippedWithTheirReason) {
    TempDir dir;
    const Bytes header = linuxLapdHeader(0, 0, 1);
    // Skipped records must not move the time that later ones are compared with. Record 8 at
    // 4000011 s is refused, and record 9 at 13 s is still accepted because it follows record 5 at
    // 12 s.
    dir.write("c.pcap", PcapBuilder(177)
                            .record(5, 0, concat(header, {0x02, 0x01}))                  // 1: before the start
                            .record(10, 0, concat(header, {0x02, 0x01}), 40)             // 2: cut by the snap length
                            .record(10, 0, Bytes(header.begin(), header.begin() + 15))  // 3: short header
                            .record(10, 0, header)                                       // 4: no octets
                            .record(12, 0, concat(header, {0x02, 0x01}))                 // 5: fine
                            .record(11, 0, concat(header, {0x02, 0x02}))                 // 6: backwards
                            .record(12, 0, concat(header, Bytes(1025, 1)))               // 7: too long
                            .record(4000011, 0, concat(header, {0x02, 0x03}))            // 8: too late
                            .record(13, 0, concat(header, {0x02, 0x04}))                 // 9: fine
                            .bytes());
    // With the origin at 10 s, record 1 at 5 s is too early, and record 8 lies 4000001 seconds
    // after it, one more than allowed.
    const ReadResult r = readAll(dir.file("c.pcap"), 10 * 1000000);
    EXPECT_EQ(r.error, "");
    ASSERT_EQ(r.frames.size(), 2u);
    EXPECT_EQ(r.frames[0].timeMs, 2000u);
    EXPECT_EQ(r.frames[1].octets, (Bytes{0x02, 0x04}));
    // Numbers count all records of the file, accepted ones too, so 5 and 9 are missing from the
    // list. The 18 octets of record 2 are its 16-octet pseudo-header and two frame octets.
    EXPECT_EQ(r.rejected, (std::vector<std::string>{
                              "1: frame time lies before the start",
                              "2: frame cut to 18 of 40 octets by the capture's snapshot length",
                              "3: record shorter than the 16-octet LINUX_LAPD header",
                              "4: frame without octets",
                              "6: time goes backwards",
                              "7: frame longer than 1024 octets",
                              "8: frame time lies more than 4000000 seconds after the start",
                          }));
}

TEST(CaptureReader, DamagedAndForeignCapturesAreClearErrors) {
    TempDir dir;
    const std::string good = PcapBuilder(177)
                                 .record(1, 0, concat(linuxLapdHeader(0, 0, 1), {0x02, 0x01}))
                                 .record(2, 0, concat(linuxLapdHeader(0, 0, 1), {0x02, 0x02, 0x03}))
                                 .bytes();
    // The second frame loses two of its three octets. The record before the damage is still
    // delivered, and the error names it as the last good one.
    const ReadResult cut = readAll(dir.write("cut.pcap", good.substr(0, good.size() - 2)), 0);
    EXPECT_EQ(cut.frames.size(), 1u);
    EXPECT_NE(cut.error.find("after record 1"), std::string::npos) << cut.error;
    EXPECT_NE(cut.error.find("truncated"), std::string::npos) << cut.error;

    struct Case {
        std::string name;
        std::string bytes;
        CaptureReader::OpenFailure failure;
        std::string message;
    };
    // half.pcap keeps the magic number but not the whole 24-octet header, so recognising the start
    // of a capture is not enough to open it.
    const std::vector<Case> cases = {
        {"ether.pcap", PcapBuilder(1).bytes(), CaptureReader::OpenFailure::LinkType, "link type 1 (EN10MB)"},
        {"empty.pcap", "", CaptureReader::OpenFailure::Unreadable, "not a readable capture"},
        {"half.pcap", good.substr(0, 10), CaptureReader::OpenFailure::Unreadable, "not a readable capture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureReader::OpenFailure failure{};
        std::string error;
        // No callback for skipped records is needed, as each of these files must fail before a
        // record is read.
        EXPECT_EQ(CaptureReader::open(dir.write(c.name, c.bytes), 1, nullptr, failure, error), nullptr);
        EXPECT_EQ(failure, c.failure);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace linovex::testing
