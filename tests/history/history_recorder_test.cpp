// The history's recorder on a real decoding engine fed with hand-made frames, behind the
// call-event model as the run time wires it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "call_frames.h"
#include "events/call_event_model.h"
#include "history/history_recorder.h"
#include "numbers/number_directory.h"

namespace linovex::testing {
namespace {

constexpr std::uint8_t kNetwork = kFromNetwork;
constexpr std::uint8_t kUser = kFromUser;
const std::string kDisconnectNormal = "02 81 02 04 08 01 05 45 08 02 80 90";  // cause 16, user side

class Recorder : public CallFrameTest {
protected:
    Recorder() : model(engine), recorder(std::make_unique<history::HistoryRecorder>([this](history::HistoryCall c) {
                     calls.push_back(std::move(c));
                 })) {
        // The model hears the engine first, as in the run time.
        engine.events().subscribe(model);
        engine.events().subscribe(*recorder);
        model.addSink([this](const CallEvent& e) {
            if (recorder) recorder->callEvent(e);
        });
    }
    ~Recorder() override {
        if (recorder) engine.events().unsubscribe(*recorder);
        engine.events().unsubscribe(model);
    }
    void answeredThenDisconnected() {
        feed(kNetwork, kIncomingSetup);
        clock.advance(500);
        feed(kUser, "00 81 00 00 08 01 85 01");  // ALERTING
        clock.advance(1500);
        feed(kUser, "00 81 02 00 08 01 85 07");  // CONNECT
        feed(kNetwork, "02 81 00 02 08 01 05 0F");
        clock.advance(83400);
        feed(kNetwork, kDisconnectNormal);
    }
    void released() {
        feed(kUser, "00 81 04 04 08 01 85 4D");
        feed(kNetwork, "02 81 04 06 08 01 05 5A");
    }
    void endRecorder() {
        engine.events().unsubscribe(*recorder);
        recorder.reset();
    }

    CallEventModel model;
    std::vector<history::HistoryCall> calls;
    std::unique_ptr<history::HistoryRecorder> recorder;
};

TEST_F(Recorder, AReleasedCallIsRecordedOnceWithItsLogLineAndCause) {
    answeredThenDisconnected();
    released();
    endRecorder();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(services.loggedLines.size(), 1u);
    EXPECT_TRUE(calls[0].inLog);
    EXPECT_EQ(calls[0].seconds, 83);
    EXPECT_EQ(calls[0].causeValue, 16);
    EXPECT_TRUE(calls[0].end.has_value());
}

// The units an AOC-E in the DISCONNECT's Facility element tells are kept with the call.
TEST_F(Recorder, TheChargeUnitsOfTheAdviceAtTheEndAreKept) {
    feed(kNetwork, kIncomingSetup);
    feed(kUser, "00 81 02 00 08 01 85 07");  // CONNECT
    feed(kNetwork, "02 81 00 02 08 01 05 0F");
    clock.advance(30000);
    feed(kNetwork, kDisconnectNormal + " 1C 12 91 A1 0F 02 01 01 02 01 24 30 07 A1 05 30 03 02 01 05");
    released();
    endRecorder();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].aocUnits, 5);
}

// The remote number as people read it comes with the call's RING into the history.
TEST_F(Recorder, TheCallKeepsItsNumberAsPeopleReadIt) {
    NumberSettings settings;
    settings.country = "DE";
    NumberDirectory numbers(settings, "de");
    model.setNumbers(&numbers);
    answeredThenDisconnected();
    released();
    model.setNumbers(nullptr);
    endRecorder();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].remoteE164, "+49301234567");
    EXPECT_EQ(calls[0].place, "Berlin");
    EXPECT_EQ(calls[0].numberType, "fixed_line");
}

// A monitor that ends between the call's log line and the release that frees its record
// still keeps the call in the history, as the call log does.
TEST_F(Recorder, ACallLoggedButNotYetReleasedWhenTheMonitorEndsIsKept) {
    answeredThenDisconnected();
    ASSERT_EQ(services.loggedLines.size(), 1u);
    EXPECT_TRUE(calls.empty());
    endRecorder();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].inLog);
    EXPECT_EQ(calls[0].own, "4711");
    EXPECT_EQ(calls[0].remote, "0301234567");
    EXPECT_EQ(calls[0].seconds, 83);
    EXPECT_EQ(calls[0].causeValue, 16);
    EXPECT_TRUE(calls[0].connect.has_value());
    EXPECT_FALSE(calls[0].end.has_value());
}

// A call that is neither logged nor ended is no call of the history yet.
TEST_F(Recorder, ARingingCallWhenTheMonitorEndsIsNotRecorded) {
    feed(kNetwork, kIncomingSetup);
    endRecorder();
    EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace linovex::testing
