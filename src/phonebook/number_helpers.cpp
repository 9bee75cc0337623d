#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "phonebook/phone_book.h"
#include "util/clock.h"
#include "util/files.h"
#include "util/ini_file.h"
#include "util/text.h"

namespace linovex {

namespace {

constexpr std::string_view kSmsSettings = "sms.ini";
constexpr std::string_view kGatewaySettings = "gateway.ini";
constexpr std::string_view kPhoneSection = "Telefon";
constexpr std::string_view kLineAccessKey = "Amt";
constexpr std::size_t kLineAccessChars = 9;
// The settings file is read at most this often; lookups come with every frame.
constexpr std::uint32_t kLineAccessMemoryMs = 30000;

struct LineAccessMemory {
    bool valid = false;  // nothing read yet: the first call always reads
    std::uint32_t readTick = 0;
    char value[kLineAccessChars + 1] = {};
};
LineAccessMemory lineAccess;

bool alwaysKept(char c) { return (c >= '0' && c <= '9') || c == '*' || c == '#' || c == ';'; }

}  // namespace

void forgetAmtsKennziffer() { lineAccess = LineAccessMemory{}; }

}  // namespace linovex

// "-12 3-4" becomes "-1234", and " -5" becomes "5" because the test looks at the original index.
// kept never passes i, so writing cannot overtake reading.
char* NummernFilter(char* text) {
    if (text == nullptr) return nullptr;
    std::size_t kept = 0;
    for (std::size_t i = 0; text[i] != '\0'; ++i) {
        const char c = text[i];
        if (linovex::alwaysKept(c) || (c == '-' && i == 0)) text[kept++] = c;
    }
    text[kept] = '\0';
    return text;
}

char GetAmtsKennziffer(const char* settingsFolder, bool gateway) {
    // An exported function has no clock to be given: the memory ages with the machine's ticks.
    linovex::SystemClock machine;
    return linovex::lineAccessDigitAt(settingsFolder, gateway, machine.tickCount());
}

namespace linovex {

char lineAccessDigitAt(const char* settingsFolder, bool gateway, std::uint32_t now) {
    // Unsigned difference: stays right when the tick count wraps.
    if (lineAccess.valid && now - lineAccess.readTick < kLineAccessMemoryMs) return lineAccess.value[0];
    lineAccess.valid = true;
    lineAccess.readTick = now;
    std::string value;
    if (settingsFolder != nullptr) {
        const std::string path =
            joinPath(settingsFolder, std::string(gateway ? kGatewaySettings : kSmsSettings));
        value = ini::readString(path, kPhoneSection, kLineAccessKey, "");
    }
    copyBounded(lineAccess.value, sizeof lineAccess.value, value);
    return lineAccess.value[0];
}

}  // namespace linovex
