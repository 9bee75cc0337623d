#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "phonebook/phone_book.h"
#include "phonebook/search_slots.h"
#include "util/files.h"
#include "util/text.h"

namespace linovex {

namespace {

constexpr std::string_view kPhoneBookFileName = "telbook.dat";

// telbook.dat: records of 128 bytes, no header; a shorter tail is no record.
constexpr std::size_t kRecordSize = 128;
using Record = std::span<const std::uint8_t, kRecordSize>;

struct TextField {
    std::size_t offset;
    std::size_t width;     // bytes the field occupies
    std::size_t maxChars;  // characters taken from it at most
};
constexpr TextField kNameField{0, 30, 30};
constexpr TextField kNumberField{30, 30, 30};
constexpr std::size_t kNumberTypeOffset = 76;
constexpr TextField kSecondNumberField{88, 40, 30};
static_assert(kNameField.offset + kNameField.width <= kRecordSize);
static_assert(kNumberField.offset + kNumberField.width <= kRecordSize);
static_assert(kNumberTypeOffset < kRecordSize);
static_assert(kSecondNumberField.offset + kSecondNumberField.width <= kRecordSize);

// The number field's text ends at its first F; what follows belongs to the writer.
constexpr char kNumberEnd = 'F';

// Number types that carry a second number; what they mean is the writer's business.
enum class NumberType : std::uint8_t { Field = 0, FieldAfterLineAccess = 1, FieldToo = 2 };

// The text of a field: up to its first zero byte, the end of the field or maxChars.
std::string_view fieldText(Record record, const TextField& field) {
    const auto bytes = record.subspan(field.offset, field.width).first(field.maxChars);
    std::size_t len = 0;
    while (len < bytes.size() && bytes[len] != 0) ++len;
    return {reinterpret_cast<const char*>(bytes.data()), len};
}

std::string_view numberText(Record record) {
    const std::string_view text = fieldText(record, kNumberField);
    return text.substr(0, text.find(kNumberEnd));
}

// secondNumberText: the second number as the entry's number type selects it; types 0 and 2
// take the field, type 1 puts the line-access digit (when set) in front, others have none.
std::string secondNumberText(Record record, char lineAccessDigit) {
    const std::uint8_t type = record[kNumberTypeOffset];
    const std::string_view field = fieldText(record, kSecondNumberField);
    switch (type) {
        case static_cast<std::uint8_t>(NumberType::Field):
        case static_cast<std::uint8_t>(NumberType::FieldToo):
            return std::string(field);
        case static_cast<std::uint8_t>(NumberType::FieldAfterLineAccess): {
            // Built by appending: GCC 12 at -O3 reports a false -Wrestrict for string + string.
            std::string text;
            if (lineAccessDigit != '\0') text += lineAccessDigit;
            text += field;
            return text;
        }
        default:
            return {};
    }
}

// nodeFromRecord: a new node for the record, or null for a record without number (or when
// memory runs out: that entry is left out and reading goes on).
NRLIST* nodeFromRecord(Record record, char lineAccessDigit) {
    const std::string_view number = numberText(record);
    if (number.empty()) return nullptr;
    auto* node = static_cast<NRLIST*>(std::calloc(1, sizeof(NRLIST)));
    if (node == nullptr) return nullptr;
    copyBounded(node->name, sizeof node->name, fieldText(record, kNameField));
    copyBounded(node->number, sizeof node->number, number);
    copyBounded(node->secondNumber, sizeof node->secondNumber, secondNumberText(record, lineAccessDigit));
    NummernFilter(node->number);
    NummernFilter(node->secondNumber);
    return node;
}

// Packed DOS date and time of a directory entry: year-1980, month and day in bits 9, 5 and 0
// of the date; hour, minute and seconds/2 in bits 11, 5 and 0 of the time.
struct DosStamp {
    std::uint16_t date = 0;
    std::uint16_t time = 0;
};
constexpr int kDosFirstYear = 1980;
constexpr int kDosLastYear = 2107;

constexpr std::uint16_t packDate(int year, int month, int day) {
    return static_cast<std::uint16_t>(((year - kDosFirstYear) << 9) | (month << 5) | day);
}
constexpr std::uint16_t packTime(int hour, int minute, int second) {
    return static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

DosStamp dosStampOf(std::time_t modified) {
    std::tm local{};
    if (::localtime_r(&modified, &local) == nullptr) return {};
    const int year = local.tm_year + 1900;
    // The packed form holds no other years; such a file still gets a stamp that is not 0/0,
    // which would read as "no file" and keep the file from ever being read by a check.
    if (year < kDosFirstYear) return {packDate(kDosFirstYear, 1, 1), packTime(0, 0, 0)};
    if (year > kDosLastYear) return {packDate(kDosLastYear, 12, 31), packTime(23, 59, 58)};
    return {packDate(year, local.tm_mon + 1, local.tm_mday), packTime(local.tm_hour, local.tm_min, local.tm_sec)};
}

std::string phoneBookPath(const char* folder) { return joinPath(folder, std::string(kPhoneBookFileName)); }

// stampOfFile: the packed modification time of the file, or nothing when there is no such file.
std::optional<DosStamp> stampOfFile(const std::string& path) {
    struct stat st{};
    if (::stat(resolveNoCase(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return dosStampOf(st.st_mtime);
}

void putStamp(const DosStamp& stamp, std::uint16_t* date, std::uint16_t* time) {
    if (date != nullptr) *date = stamp.date;
    if (time != nullptr) *time = stamp.time;
}

// readRecords: the full records of the open file that lie within its size when it was opened,
// as a list in file order; a file that grows while it is read is not followed.
NRLIST* readRecords(std::FILE* file, std::uint64_t fileSize, char lineAccessDigit) {
    NRLIST* head = nullptr;
    NRLIST** tail = &head;
    std::array<std::uint8_t, kRecordSize> buffer{};
    for (std::uint64_t left = fileSize / kRecordSize; left > 0; --left) {
        if (std::fread(buffer.data(), 1, buffer.size(), file) != buffer.size()) break;
        NRLIST* node = nodeFromRecord(Record(buffer), lineAccessDigit);
        if (node == nullptr) continue;
        *tail = node;
        tail = &node->next;
    }
    return head;
}

}  // namespace

}  // namespace linovex

NRLIST* NRLISTRead(const char* settingsFolder, const char* phoneBookFolder, NRLIST* oldList, std::uint16_t* date,
                   std::uint16_t* time) {
    using namespace linovex;
    clearSearchSlots();
    NRLISTFree(oldList);
    putStamp({}, date, time);
    const char lineAccessDigit = GetAmtsKennziffer(settingsFolder, false);
    if (phoneBookFolder == nullptr) return nullptr;
    std::FILE* file = FILE_fopen(phoneBookPath(phoneBookFolder).c_str(), "rb", false);
    if (file == nullptr) return nullptr;
    // The stamp is taken before reading: a change made while reading shows as a new stamp
    // at the next check instead of being lost.
    struct stat st{};
    if (::fstat(::fileno(file), &st) != 0) {
        std::fclose(file);
        return nullptr;
    }
    NRLIST* list = readRecords(file, static_cast<std::uint64_t>(st.st_size), lineAccessDigit);
    std::fclose(file);
    putStamp(dosStampOf(st.st_mtime), date, time);
    return list;
}

void NRLISTFree(NRLIST* list) {
    while (list != nullptr) {
        NRLIST* next = list->next;
        std::free(list);
        list = next;
    }
}

NRLIST* NRLISTCheck(const char* settingsFolder, const char* phoneBookFolder, NRLIST* list, std::uint16_t* date,
                    std::uint16_t* time) {
    using namespace linovex;
    if (phoneBookFolder == nullptr || date == nullptr || time == nullptr) return list;
    const auto stamp = stampOfFile(phoneBookPath(phoneBookFolder));
    if (!stamp || (stamp->date == *date && stamp->time == *time)) return list;
    return NRLISTRead(settingsFolder, phoneBookFolder, list, date, time);
}
