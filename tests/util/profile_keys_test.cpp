/*
 * Checks how the window's switches are kept as text in the profile, in both directions. switchesIn
 * is tried on hand-written text, then on the output of encodeSwitch for every combination, and
 * finally the write functions are run against a temporary profile whose text is compared and read
 * back. The six booleans share five keys, because both popup directions live in one value.
 */
#include <gtest/gtest.h>

#include <string>

#include "temp_profile.h"
#include "util/profile_keys.h"

namespace linovex::testing {
namespace {

using profile::Switch;
using profile::Switches;

TEST(ProfileSwitches, DecodedFromTheProfileText) {
    struct Case {
        const char* name;
        const char* text;
        Switches expected;  // sound, log, trace, clock, popupIn, popupOut
    };
    // A missing key and an empty one differ: sound and clock are on when absent but off when
    // empty. ZelPop adds 1 for incoming and 2 for outgoing, so 3 means both and "2x" outgoing
    // only. The section name matches in either case.
    const Case cases[] = {
        {"fresh profile: sound and clock on", "", {true, false, false, true, false, false}},
        {"every switch on", "[Orbalink]\nZelSound=1\nZelLog=1\nZelTrace=1\nZelTime=1\nZelPop=3\n",
         {true, true, true, true, true, true}},
        {"first character counts", "[Orbalink]\nZelSound=0\nZelPop=2x\nZelTime=no\nZelLog=1yes\n",
         {false, true, false, false, false, true}},
        {"incoming popup only, other sections ignored", "[Linovex]\nZelLog=1\n[orbalink]\nZelPop=1\n",
         {true, false, false, true, true, false}},
        {"empty values are off", "[Orbalink]\nZelSound=\nZelTime=\nZelPop=\n", {false, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(profile::switchesIn(c.text), c.expected);
    }
}

// Whatever the window writes reads back as the same switches, for all 64 of them.
TEST(ProfileSwitches, EncodedValuesReadBack) {
    for (unsigned bits = 0; bits < 64; ++bits) {
        SCOPED_TRACE(bits);
        // The bits follow the member order of Switches: 9 is 1 + 8, sound and clock, the state of
        // a fresh profile.
        const Switches s{(bits & 1) != 0,  (bits & 2) != 0,  (bits & 4) != 0,
                         (bits & 8) != 0, (bits & 16) != 0, (bits & 32) != 0};
        std::string text = "[Orbalink]\n";
        for (const Switch which : {Switch::Sound, Switch::Log, Switch::Trace, Switch::Clock, Switch::Popup}) {
            const profile::Key& key = profile::keyOf(which);
            // The text opens a single section, so a key from another one would be read back as
            // missing; the test stops here instead.
            ASSERT_EQ(key.section, profile::kOrbalink);
            text += std::string(key.name) + "=" + std::string(profile::encodeSwitch(which, s)) + "\n";
        }
        EXPECT_EQ(profile::switchesIn(text), s) << text;
    }
}

// The bytes the window writes into the profile, one key per click.
TEST(ProfileSwitches, WrittenBytes) {
    const TempProfile profile;
    // Only the outgoing popup is on, so the one popup key must come out as 2.
    const Switches s{true, false, true, false, false, true};
    for (const Switch which : {Switch::Sound, Switch::Log, Switch::Trace, Switch::Clock, Switch::Popup}) {
        ASSERT_TRUE(profile::writeSwitch(which, s));
    }
    ASSERT_TRUE(profile::writeFlag(profile::keys::kWindowShown, true));
    EXPECT_EQ(profile.text(),
              "[Orbalink]\nZelSound=1\nZelLog=0\nZelTrace=1\nZelTime=0\nZelPop=2\nzel_State=1\n");
    EXPECT_EQ(profile::readSwitches(), s);
    // These three keys were not written above, so each answer is the key's own fallback, and the
    // two flags fall back differently.
    EXPECT_EQ(profile::readString(profile::keys::kMqttTopic), "linovex") << "a missing key reads as its fallback";
    EXPECT_TRUE(profile::readFlag(profile::keys::kNotifications));
    EXPECT_FALSE(profile::readFlag(profile::keys::kCaptureFile));
}

}  // namespace
}  // namespace linovex::testing
