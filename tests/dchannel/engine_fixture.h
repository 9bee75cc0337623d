#pragma once
// A test double for everything the decoding engine reaches outside itself, and a fixture
// that gives every test a fresh engine: a manual clock, options, an empty call table.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "dchannel/call_log.h"
#include "dchannel/call_table.h"
#include "dchannel/monitor_services.h"
#include "dchannel/trace_writer.h"
#include "phonebook/provider_prefix.h"
#include "temp_dir.h"
#include "util/clock.h"
#include "util/process_values.h"

namespace linovex::testing {

// FakeServices: records sounds, status lines, clock settings and file contents in memory.
class FakeServices : public MonitorServices {
public:
    void playSound(const char* fileName) override { sounds.emplace_back(fileName); }
    bool hasStatusLine() override { return statusLineExists; }
    void setStatusLine(std::string_view text) override { statusLines.emplace_back(text); }
    void premiumAlarmRaised() override { ++alarmsRaised; }
    bool setPcClock(const LocalTime& time) override {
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
    bool appendLine(const std::string& path, std::string_view bytes) override {
        if (!filesWritable) return false;
        files[path].append(bytes);
        return true;
    }

    std::vector<std::string> sounds;
    std::vector<std::string> statusLines;
    std::vector<LocalTime> clockSettings;
    std::map<std::string, std::string> files;
    bool statusLineExists = true;
    bool filesWritable = true;
    int alarmsRaised = 0;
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

class EngineTest : public ::testing::Test {
protected:
    EngineTest() : clock(engineTestStart(), 100000) {
        setCurrentClock(&clock);
        setMonitorServices(&services);
        // As after the start of the registration: every record freed.
        callTable().reset();
        for (std::uint32_t controller = 1; controller <= kControllers; ++controller) {
            callTable().ClearControllerCalls(controller);
        }
        SoundOption = 1;
        LogOption = 1;
        TraceOption = 1;
        ClockOption = 0;
        ControllerCount = 1;
        PhoneBookActive = 0;
        PhoneBook = nullptr;
        ProgramFolder = "/nonexistent-linovex-folder/";
        LogPath = "LINOVEX.TXT";
        TracePath = "TRACE.TXT";
        TraceStartTick = 0;
        TraceWritten = 0;
        TraceDirectionChar = ' ';
        FrameDirectionFlag = -1;
        StatusText.clear();
        PremiumAlarm = 0;
        PremiumNumber.clear();
        PremiumMsn.clear();
        LogWritten = 0;
        ClockMatchCount = 0;
        LastRRTime = clock.secondsSince1970();
        LastFrameTime = 0;
        resetLcrBuiltInRules();
    }
    ~EngineTest() override {
        setMonitorServices(nullptr);
        setCurrentClock(nullptr);
    }

    std::string trace() { return services.files[TracePath]; }
    std::string log() { return services.files[LogPath]; }

    ManualClock clock;
    FakeServices services;
};

// hexOctets: "02 FF 03" into octets.
inline std::vector<std::uint8_t> hexOctets(std::string_view hex) {
    std::vector<std::uint8_t> out;
    int high = -1;
    for (const char c : hex) {
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        if (v < 0) continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    return out;
}

}  // namespace linovex::testing
