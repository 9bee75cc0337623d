/*
 * Checks the hand-over between a thread that offers an event and an owner that serves or cancels
 * it. Each test blocks offer() on a second thread, polls pending() until the offer is in place,
 * then acts as the owner and reads the outcome from the future.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "capi/access/hand_over.h"

namespace linovex::capi {
namespace {

using namespace std::chrono_literals;

TEST(HandOver, OfferWaitsUntilServed) {
    std::atomic<int> notified{0};
    HandOver handOver([&] { ++notified; });
    // Declared after handOver and so destroyed first: the destructor of a std::async future waits
    // for its task, which still uses handOver.
    auto offered = std::async(std::launch::async, [&] { return handOver.offer(); });
    while (!handOver.pending()) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(offered.wait_for(20ms), std::future_status::timeout);
    EXPECT_EQ(notified, 1);
    bool ran = false;
    EXPECT_TRUE(handOver.serve([&] { return ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(offered.get(), HandOver::Outcome::Handled);
    // A second, late event finds nothing pending.
    EXPECT_FALSE(handOver.serve([] { return true; }));
}

TEST(HandOver, ServedWithoutAMessage) {
    HandOver handOver(nullptr);
    auto offered = std::async(std::launch::async, [&] { return handOver.offer(); });
    while (!handOver.pending()) std::this_thread::sleep_for(1ms);
    // The callable's result picks the outcome: true gave Handled above, false gives NoMessage.
    handOver.serve([] { return false; });
    EXPECT_EQ(offered.get(), HandOver::Outcome::NoMessage);
}

// The owner cancels instead of serving: the waiting side returns at once, and every
// later offer is refused without notifying.
TEST(HandOver, CancelReleasesAPendingOfferAndRefusesLaterOnes) {
    std::atomic<int> notified{0};
    HandOver handOver([&] { ++notified; });
    auto offered = std::async(std::launch::async, [&] { return handOver.offer(); });
    while (!handOver.pending()) std::this_thread::sleep_for(1ms);
    handOver.cancel();
    ASSERT_EQ(offered.wait_for(1s), std::future_status::ready);
    EXPECT_EQ(offered.get(), HandOver::Outcome::Cancelled);
    // Runs on the test's own thread, so it would hang here if cancel() released only the offer
    // already waiting.
    EXPECT_EQ(handOver.offer(), HandOver::Outcome::Cancelled);
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(handOver.serve([] { return true; }));
}

}  // namespace
}  // namespace linovex::capi
