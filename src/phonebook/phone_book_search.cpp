#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "phonebook/phone_book.h"
#include "phonebook/provider_prefix.h"
#include "phonebook/search_slots.h"
#include "util/ini_file.h"
#include "util/text.h"

namespace linovex {

namespace {

constexpr int kSlotCount = 2;
// The searched number is cut to this many characters before anything else.
constexpr std::size_t kWorkChars = 31;

constexpr std::string_view kProfileSection = "Orbalink";
constexpr std::string_view kActionKey = "AnrufAktion";

enum SearchResult : int { NotFound = 0, PartialMatch = 1, ExactMatch = 2 };

// Each slot remembers the outcome of the last search made with its number: the entry found,
// or for a miss the searched number with an empty name.
NRLIST searchSlots[kSlotCount] = {};

// The longest partial match of the running search.
struct BestMatch {
    std::size_t length = 0;
    char name[NRLIST_NAME_SIZE] = {};
};
BestMatch best;

bool validSlot(int slot) { return slot >= 0 && slot < kSlotCount; }

// Node texts are read within their fields, so a list built by another program without
// terminators cannot lead past them.
template <std::size_t N>
std::string_view fieldView(const char (&field)[N]) {
    return {field, strnlen(field, N)};
}

void putName(char* name, std::string_view text) {
    if (name != nullptr) copyBounded(name, NRLIST_NAME_SIZE, text);
}

std::size_t commonPrefixLength(std::string_view a, std::string_view b) {
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
    return n;
}

// noteNode: compares one entry with the searched number; true for an exact match.
bool noteNode(const NRLIST& node, std::string_view searched) {
    const std::string_view number = fieldView(node.number);
    if (!number.empty()) {
        const std::size_t n = commonPrefixLength(number, searched);
        if (n > 0 && n == number.size() && n == searched.size()) return true;
        // The entry's number is the beginning of the searched one (a main number for a call
        // from an extension); the earliest of equally long matches wins.
        if (n > 0 && n == number.size() && n > best.length) {
            best.length = n;
            copyBounded(best.name, sizeof best.name, fieldView(node.name));
        }
    }
    const std::string_view second = fieldView(node.secondNumber);
    if (!second.empty() && second == searched) {
        best.length = second.size();
        copyBounded(best.name, sizeof best.name, fieldView(node.name));
    }
    return false;
}

void upperCaseAscii(std::string& text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
}

// buildCallAction: the profile's command for callers not in the phone book, placeholders filled.
void buildCallAction(char* action, int channel, const char* number, const char* ownNumber) {
    std::string text = profile::readString(kProfileSection, kActionKey, "");
    upperCaseAscii(text);
    copyBounded(action, NRLIST_ACTION_SIZE, text);
    const std::string channelText = std::to_string(static_cast<long long>(channel) + 1);
    CONVERT_SwitchString(action, NRLIST_ACTION_SIZE, "&NR", number);
    CONVERT_SwitchString(action, NRLIST_ACTION_SIZE, "&NA", "");
    CONVERT_SwitchString(action, NRLIST_ACTION_SIZE, "&MSN", ownNumber != nullptr ? ownNumber : "");
    CONVERT_SwitchString(action, NRLIST_ACTION_SIZE, "&CH", channelText.c_str());
}

// stripCarrierPrefix: removes the call-by-call prefix; a leading line-access digit stays in
// front and the prefix is looked for behind it.
void stripCarrierPrefix(char* work, const char* settingsFolder) {
    const char lineAccessDigit = GetAmtsKennziffer(settingsFolder, false);
    if (lineAccessDigit != '\0' && work[0] == lineAccessDigit) {
        LCR_StripProvider(work + 1, settingsFolder);
    } else {
        LCR_StripProvider(work, settingsFolder);
    }
}

}  // namespace

void clearSearchSlots() {
    for (NRLIST& slot : searchSlots) slot = NRLIST{};
}

}  // namespace linovex

bool NRLISTSearchExact(int channel, const char* /*phoneBookFolder*/, NRLIST* list, const char* number, char* name,
                       const char* ownNumber, char* action, bool withAction, int slot) {
    using namespace linovex;
    if (list == nullptr) return false;
    const char* searchedText = number != nullptr ? number : "";
    const std::string_view searched(searchedText);
    for (const NRLIST* node = list; node != nullptr; node = node->next) {
        if (!noteNode(*node, searched)) continue;
        if (validSlot(slot)) {
            searchSlots[slot] = *node;
            searchSlots[slot].next = nullptr;  // a copy, not a way into the caller's list
        }
        putName(name, fieldView(node->name));
        return true;
    }
    if (action != nullptr) {
        if (withAction) {
            buildCallAction(action, channel, searchedText, ownNumber);
        } else {
            action[0] = '\0';
        }
    }
    return false;
}

int NRLISTSearch(int channel, const char* settingsFolder, const char* phoneBookFolder, NRLIST* list,
                 const char* number, char* name, const char* ownNumber, char* action, bool withAction, int slot) {
    using namespace linovex;
    putName(name, "");
    best.length = 0;
    if (!validSlot(slot)) return NotFound;

    char work[kWorkChars + 1];
    copyBounded(work, sizeof work, number != nullptr ? number : "");
    stripCarrierPrefix(work, settingsFolder);

    NRLIST& remembered = searchSlots[slot];
    if (fieldView(remembered.number) == std::string_view(work)) {
        const std::string_view rememberedName = fieldView(remembered.name);
        putName(name, rememberedName);
        return rememberedName.empty() ? NotFound : ExactMatch;
    }
    if (NRLISTSearchExact(channel, phoneBookFolder, list, work, name, ownNumber, action, withAction, slot)) {
        return ExactMatch;
    }
    if (best.length > 0 && slot != 0) {
        putName(name, fieldView(best.name));
        return PartialMatch;
    }
    // A miss: the slot keeps the number with an empty name. A number too long for the slot's
    // field is not remembered: cut, it could equal an entry that is in the phone book.
    if (std::strlen(work) < sizeof remembered.number) {
        remembered = NRLIST{};
        copyBounded(remembered.number, sizeof remembered.number, work);
    }
    return NotFound;
}
