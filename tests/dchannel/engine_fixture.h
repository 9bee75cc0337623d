#pragma once
// A test double for everything the decoding engine reaches outside itself, and a fixture
// that gives every test a fresh engine: a manual clock, options, an empty call table.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "dchannel/call_table.h"
#include "dchannel/engine.h"
#include "phonebook/phone_book.h"
#include "phonebook/provider_prefix.h"
#include "temp_dir.h"
#include "util/clock.h"

namespace linovex::testing {

// EngineRecorder: hears the engine's events and stands in for its files and its clock
// setter, keeping everything in memory.
class EngineRecorder : public EngineListener, public FilePort, public ClockSetter {
public:
    void soundRequested(const char* fileName) override { sounds.emplace_back(fileName); }
    void statusWritten(std::string_view text) override { statusLines.emplace_back(text); }
    void premiumAlarm(AlarmChange change) override { alarms.push_back(change); }
    void rowsChanged(std::uint32_t controller) override { rowChanges.push_back(controller); }
    void callLogged(const LoggedCall& call) override { loggedLines.emplace_back(call.line); }
    bool setLocalTime(const LocalTime& time) override {
        clockSettings.push_back(time);
        return true;
    }
    std::uint64_t fileSize(const std::string& path) override {
        const auto it = files.find(path);
        return it == files.end() ? 0 : it->second.size();
    }
    void removeFile(const std::string& path) override {
        files.erase(path);
        ++removals;
    }
    AppendResult appendLine(const std::string& path, std::string_view bytes) override {
        if (!filesWritable) return AppendResult::NotOpened;
        if (diskFull) return AppendResult::Failed;
        files[path].append(bytes);
        return AppendResult::Written;
    }
    void logProblem(const LogProblem& problem) override { logProblems.push_back(problem.kind); }

    std::vector<std::string> sounds;
    std::vector<std::string> statusLines;
    std::vector<AlarmChange> alarms;
    std::vector<std::uint32_t> rowChanges;
    std::vector<std::string> loggedLines;
    std::vector<LocalTime> clockSettings;
    std::map<std::string, std::string> files;
    std::vector<LogProblem::Kind> logProblems;
    bool filesWritable = true;
    bool diskFull = false;  // the files open, but take no line
    int removals = 0;
};

// The start of every engine test: 5 March 2004, 14:05:00.000, tick 100000.
inline LocalTime engineTestStart() {
    LocalTime t;
    t.year = 2004;
    t.month = 3;
    t.day = 5;
    t.hour = 14;
    t.minute = 5;
    t.second = 0;
    t.weekday = 5;
    return t;
}

// EngineTest: a fresh engine per test, on a manual clock, with the recorder as its files,
// clock setter and listener; every option of the live monitor on but the clock setting.
class EngineTest : public ::testing::Test {
protected:
    EngineTest() : clock(engineTestStart(), 100000), engine(clock) {
        engine.setFiles(services);
        engine.setClockSetter(&services);
        engine.events().subscribe(services);
        // As after the start of the registration: every record freed.
        for (std::uint32_t controller = 1; controller <= kControllers; ++controller) {
            engine.calls.ClearControllerCalls(controller);
        }
        engine.SoundOption = 1;
        engine.LogOption = 1;
        engine.TraceOption = 1;
        engine.ClockOption = 0;
        engine.ControllerCount = 1;
        engine.ProgramFolder = "/nonexistent-linovex-folder/";
        engine.LogPath = "LINOVEX.TXT";
        engine.TracePath = "TRACE.TXT";
        engine.LastRRTime = clock.secondsSince1970();
        resetLcrBuiltInRules();
    }
    // usePhoneBook: a telbook.dat in dir naming "Muster K" for 0301234567, read and switched on.
    void usePhoneBook(const TempDir& dir) {
        std::string record(128, '\0');
        record.replace(0, 8, "Muster K");
        record.replace(30, 10, "0301234567");
        record[76] = '\x09';
        dir.write("telbook.dat", record);
        engine.PhoneBookFolder = dir.path();
        engine.PhoneBook =
            NRLISTRead(engine.PhoneBookFolder.c_str(), engine.PhoneBookFolder.c_str(), nullptr, nullptr, nullptr);
        ASSERT_NE(engine.PhoneBook, nullptr);
        engine.PhoneBookActive = 1;
    }
    std::string trace() { return services.files[engine.TracePath]; }
    std::string log() { return services.files[engine.LogPath]; }

    ManualClock clock;
    EngineRecorder services;
    DChannelEngine engine;
};

// hexOctets: "02 FF 03" into octets. Anything but hex digits and blanks, or an odd digit
// out, fails the test: a typo in a fixture must not quietly drop an octet.
inline std::vector<std::uint8_t> hexOctets(std::string_view hex) {
    std::vector<std::uint8_t> out;
    int high = -1;
    for (const char c : hex) {
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        if (v < 0) {
            if (c != ' ') ADD_FAILURE() << "hexOctets: not a hex digit: '" << c << "' in \"" << hex << "\"";
            continue;
        }
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    if (high >= 0) ADD_FAILURE() << "hexOctets: odd number of digits in \"" << hex << "\"";
    return out;
}

// calledNumber: the hex of a called party number element (unknown type, ISDN plan) with digits.
inline std::string calledNumber(const std::string& digits) {
    std::string hex;
    char octet[4];
    std::snprintf(octet, sizeof octet, "%02X", static_cast<unsigned>(digits.size() + 1));
    hex = std::string("70 ") + octet + " 81";
    for (const char d : digits) {
        std::snprintf(octet, sizeof octet, " %02X", static_cast<unsigned>(d));
        hex += octet;
    }
    return hex;
}

}  // namespace linovex::testing
