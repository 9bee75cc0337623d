#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "dchannel/code_text.h"
#include "dchannel/elements.h"
#include "dchannel/engine.h"
#include "dchannel/hex_text.h"
#include "dchannel/q931.h"

namespace linovex {

namespace {

// Number and display texts: buffers of 99 characters with the terminator, i.e. 98 characters,
// read the same way as the call record's "30 characters with terminator" (29 characters).
constexpr std::size_t kTextCapacity = 99;
constexpr int kFacilityIndent = 9;

// Q.931 4.5.5 Bearer capability: information transfer capability.
constexpr std::array<CodeText, 6> kBearerLines = {{
    {0x00, "Bearer         speech"},
    {0x08, "Bearer         data"},
    {0x09, "Bearer         restricted data"},
    {0x10, "Bearer         3,1kHz audio"},
    {0x11, "Bearer         7kHz audio"},
    {0x18, "Bearer         video"},
}};

// Q.931 4.5.23 Progress indicator: progress description.
constexpr std::array<CodeText, 5> kProgressLines = {{
    {1, "PROGRESS       not end-to-end ISDN"},
    {2, "PROGRESS       destination non-ISDN"},
    {3, "PROGRESS       origination non-ISDN"},
    {4, "PROGRESS       returned to ISDN"},
    {8, "PROGRESS       in-band info"},
}};

// Q.931 4.5.17 High layer compatibility: high layer characteristics identification.
constexpr std::array<CodeText, 4> kHlcLines = {{
    {0x01, "HLC            Telephony"},
    {0x04, "HLC            Fax Group3"},
    {0x21, "HLC            Fax Group4/I"},
    {0x24, "HLC            Fax Group4/II"},
}};

// Q.932 / ETS 300 196 Notification indicator: notification description (one octet).
constexpr std::array<CodeText, 2> kNotificationTexts = {{
    {0xE8, "Redirection activated"},
    {0xFB, "Call is redirecting"},
}};

// Q.931 4.5.8 Called party number: type of number (bits 0x70).
constexpr std::array<CodeText, 6> kTypeOfNumberTexts = {{
    {0x00, "unknown type"},
    {0x10, "international number"},
    {0x20, "national number"},
    {0x30, "network specific number"},
    {0x40, "Subscriber number"},
    {0x60, "abbreviated number"},
}};

// Q.931 4.5.8 Called party number: numbering plan identification.
constexpr std::array<CodeText, 6> kNumberingPlanTexts = {{
    {0, "unknown numbering plan"},
    {1, "ISDN/Telephony numbering plan"},
    {3, "data numbering plan"},
    {4, "telex numbering plan"},
    {8, "national standard numbering plan"},
    {9, "private numbering plan"},
}};

// Q.931 4.5.10 Calling party number: screening indicator.
constexpr std::array<CodeText, 4> kScreeningTexts = {{
    {0, "user provided, not screened"},
    {1, "user provided, verified and passed"},
    {2, "user provided, verified and failed"},
    {3, "network provided"},
}};

// Q.931 4.5.10 Calling party number: presentation indicator (bits 0x60).
constexpr std::array<CodeText, 4> kPresentationTexts = {{
    {0x00, "presentation allowed"},
    {0x20, "presentation restricted"},
    {0x40, "number not available due to interworking"},
    {0x60, "reserved"},
}};

// ETS 300 207 Redirecting number: reason for redirection.
constexpr std::array<CodeText, 5> kRedirectionReasonTexts = {{
    {0x00, "redirection reason unknown"},
    {0x01, "call forwarding on busy"},
    {0x02, "call forwarding on no reply"},
    {0x0A, "call deflection"},
    {0x0F, "call forwarding unconditional"},
}};

// Q.850 2.2.3 Location.
constexpr std::array<CodeText, 8> kLocationTexts = {{
    {0, "by user"},
    {1, "by private network serving the local user"},
    {2, "by public network serving the local user"},
    {3, "by transit network"},
    {4, "by public network serving the remote user"},
    {5, "by private network serving the remote user"},
    {7, "by international network"},
    {10, "by network beyond interworking point "},
}};

// Checked at compile time. Strictly rising codes rule out duplicates, of which findCodeText would
// return just the first. A new row must therefore go in at its sorted place.
static_assert(tableIsWellFormed(kBearerLines) && tableIsWellFormed(kProgressLines) && tableIsWellFormed(kHlcLines) &&
              tableIsWellFormed(kNotificationTexts) && tableIsWellFormed(kTypeOfNumberTexts) &&
              tableIsWellFormed(kNumberingPlanTexts) && tableIsWellFormed(kScreeningTexts) &&
              tableIsWellFormed(kPresentationTexts) && tableIsWellFormed(kRedirectionReasonTexts) &&
              tableIsWellFormed(kLocationTexts),
              "code tables: codes rising, texts not empty");

// Q.932 supplementary-service operation values named in the facility summary.
constexpr std::uint8_t kOperationThreeParty = 4;
constexpr std::uint8_t kOperationExplicitTransfer = 6;
constexpr std::uint8_t kOperationDiversionInformation = 12;
constexpr std::uint8_t kOperationCallRerouting = 15;
constexpr std::uint8_t kOperationAocEnd = 36;

// The texts are padded to four characters, the width operationText also uses for an unknown value.
// Diversion information and call rerouting have no row because their text is built from the
// argument.
constexpr std::array<CodeText, 3> kOperationTexts = {{
    {kOperationThreeParty, "3PTY"},
    {kOperationExplicitTransfer, "ECT "},
    {kOperationAocEnd, "AOCE"},
}};
static_assert(tableIsWellFormed(kOperationTexts), "operation texts: values rising, texts not empty");

// Q.932 8.2 Facility information element and its ROSE component.
constexpr std::uint8_t kProfileMask = 0x1F;
// Compared after kProfileMask has removed the top three bits, so an octet 0x91 matches: 0x91 &
// 0x1F = 0x11.
constexpr std::uint8_t kSupplementaryServices = 0x11;
constexpr std::uint8_t kComponentTagMask = 0x1F;
constexpr std::uint8_t kInvoke = 1;
constexpr std::uint8_t kReturnResult = 2;
constexpr std::uint8_t kReturnError = 3;
constexpr std::uint8_t kReject = 4;
constexpr std::uint8_t kIntegerTag = 0x02;
constexpr std::uint8_t kEnumeratedTag = 0x0A;
constexpr std::uint8_t kConstructedContextMask = 0xF0;
// Together with the mask this accepts tags 0xA0 to 0xAF, the elements FindFirstString descends
// into.
constexpr std::uint8_t kConstructedContext = 0xA0;
constexpr std::uint8_t kLengthMask = 0x7F;
// Profile, component tag, component length, invoke id tag, invoke id length and one octet of
// invoke id.
constexpr std::size_t kMinFacility = 6;
// Adds the tag, length and value of the operation, which end at offset 8 when the invoke id is one
// octet long.
constexpr std::size_t kMinInvokeOrError = 9;
// Octet offsets from the start of the element's content. Those of the operation and the argument
// are given for an invoke id of length 0, and its real length is added when they are used.
constexpr std::size_t kInvokeIdLengthOffset = 4;
constexpr std::size_t kOperationTagOffset = 5;   // plus the invoke id length
constexpr std::size_t kOperationValueOffset = 7;
constexpr std::size_t kArgumentLengthOffset = 9;
constexpr std::size_t kArgumentOffset = 10;
constexpr std::size_t kShortNumberLength = 4;  // longer diverted-to numbers get the trunk prefix 0


// Writes two digits without a terminator and returns the position behind them, so calls can be
// chained. The value must be 0 to 99, as higher digits are dropped; 7 gives "07".
char* putTwoDecimals(char* out, int value) {
    *out++ = static_cast<char>('0' + value / 10 % 10);
    *out++ = static_cast<char>('0' + value % 10);
    return out;
}

void traceHexContent(DChannelEngine& e, std::uint32_t controller, const char* label, const ByteReader& content) {
    const auto octets = content.rest();
    e.TraceElementHex(controller, label, octets.data(), static_cast<int>(octets.size()));
}

// The table lines already contain their label column, so they are passed as the label with no
// octets behind it.
void traceLabelOnly(DChannelEngine& e, std::uint32_t controller, const char* label) { e.TraceElementHex(controller, label, nullptr, 0); }

// A hex line without octets for a known value, else the fallback label with the content.
template <std::size_t N>
void traceByTable(DChannelEngine& e, std::uint32_t controller, const std::array<CodeText, N>& table, std::uint8_t value,
                  const char* fallbackLabel, const ByteReader& content) {
    if (const char* line = findCodeText(table, value)) traceLabelOnly(e, controller, line);
    else traceHexContent(e, controller, fallbackLabel, content);
}

void traceDetail(DChannelEngine& e, std::uint32_t controller, const char* text) {
    // A code without a table row gives a null text and therefore no line at all, rather than an
    // empty one.
    if (text != nullptr) e.TraceElementText(controller, "", text, 0);
}

void traceBearer(DChannelEngine& e, std::uint32_t controller, const DecodedElement& el) {
    traceByTable(e, controller, kBearerLines, el.code(), el.descriptor->label, el.content);
}

void traceCause(DChannelEngine& e, std::uint32_t controller, const DecodedElement& el) {
    const CauseValue cause = el.cause();
    // Without a cause value neither the label nor the location is traced.
    if (!cause.present) return;
    static std::string text;  // reused: the trace runs on one thread
    text.clear();
    appendCauseValueText(text, cause);
    e.TraceElementText(controller, el.descriptor->label, text.c_str(), 0);
    e.TraceLocation(controller, cause.location);
}

void traceProgress(DChannelEngine& e, std::uint32_t controller, const DecodedElement& el) {
    traceByTable(e, controller, kProgressLines, el.code(), el.descriptor->label, el.content);
    // The location line follows in either case, whether the description was known or went out as
    // hex.
    e.TraceLocation(controller, el.location());
}

void traceNotification(DChannelEngine& e, std::uint32_t controller, const DecodedElement& el) {
    // The table covers the one-octet form. A longer content goes out as hex even if its first
    // octet is a known code, so that the remaining octets are not lost from the trace.
    const char* text = el.content.remaining() == 1 ? findCodeText(kNotificationTexts, el.code()) : nullptr;
    if (text != nullptr) e.TraceElementText(controller, el.descriptor->label, text, 0);
    else traceHexContent(e, controller, el.descriptor->label, el.content);
}

void traceDisplay(DChannelEngine& e, std::uint32_t controller, const DecodedElement& el) {
    char text[kTextCapacity];
    copyContentText(el.content, 0, text, sizeof text);
    e.TraceElementText(controller, el.descriptor->label, text, 0);
}

void traceDateTime(DChannelEngine& e, std::uint32_t controller, const DecodedElement& el) {
    // "%02d.%02d.%02d %02d:%02d" of day, month, year, hour, minute; an octet above 99 keeps all its digits.
    const DateTimeValue t = el.dateTime();
    char text[40];
    // Quick path for the usual case, giving the same 14 characters as the format below. It needs
    // all five values under 100 because putTwoDecimals would cut a third digit.
    if (t.day < 100 && t.month < 100 && t.year < 100 && t.hour < 100 && t.minute < 100) {
        char* p = putTwoDecimals(text, t.day);
        *p++ = '.';
        p = putTwoDecimals(p, t.month);
        *p++ = '.';
        p = putTwoDecimals(p, t.year);
        *p++ = ' ';
        p = putTwoDecimals(p, t.hour);
        *p++ = ':';
        p = putTwoDecimals(p, t.minute);
        *p = '\0';
    } else {
        // Five octets of up to three digits and four separators make at most 19 characters, well
        // within the buffer.
        std::snprintf(text, sizeof text, "%02d.%02d.%02d %02d:%02d", t.day, t.month, t.year, t.hour, t.minute);
    }
    e.TraceElementText(controller, el.descriptor->label, text, 0);
}

// A number element: the text line, then the details of octets 3 and 3a (and the reason).
void traceNumber(DChannelEngine& e, std::uint32_t controller, const DecodedElement& el) {
    const NumberValue number = el.number();
    char text[kTextCapacity];
    number.text(el.content, text, sizeof text);
    e.TraceElementText(controller, el.descriptor->label, text, 0);
    e.TraceNumberInfo(controller, number.octet3, number.octet3a, number.reason);
}

void traceOther(DChannelEngine& e, std::uint32_t controller, std::uint8_t id, const ByteReader& content) {
    // An array rather than a pointer to the literal, because the two question marks are
    // overwritten.
    char label[] = "IE-Code 0x??  ";
    // Offset 10 is the first question mark, just behind "IE-Code 0x"; id 0x7E gives "IE-Code 0x7E"
    // and keeps the two blanks. A change to the label text must move this offset too.
    putHex(label + 10, id, 2);
    traceHexContent(e, controller, label, content);
}

void traceElement(DChannelEngine& e, std::uint32_t controller, const DecodedElement& el) {
    // Has to come first: the writers below take their label from the descriptor, which an unknown
    // element does not have.
    if (el.descriptor == nullptr) {
        traceOther(e, controller, el.id, el.content);
        return;
    }
    if (!el.traceable) return;
    switch (el.kind()) {
        case ElementKind::Bearer: traceBearer(e, controller, el); return;
        case ElementKind::Cause: traceCause(e, controller, el); return;
        case ElementKind::Channel: e.TraceElementText(controller, el.descriptor->label, nullptr, el.code()); return;
        case ElementKind::Progress: traceProgress(e, controller, el); return;
        case ElementKind::Notification: traceNotification(e, controller, el); return;
        case ElementKind::Display: traceDisplay(e, controller, el); return;
        case ElementKind::DateTime: traceDateTime(e, controller, el); return;
        case ElementKind::Number: traceNumber(e, controller, el); return;
        case ElementKind::HighLayer:
            traceByTable(e, controller, kHlcLines, el.code(), el.descriptor->label, el.content);
            return;
        case ElementKind::Facility:
            // The hex line is written in full before the summary, because TraceFacility may return
            // without a line when the content is too short.
            traceHexContent(e, controller, el.descriptor->label, el.content);
            e.TraceFacility(controller, el.content);
            return;
        case ElementKind::HexOnly: traceHexContent(e, controller, el.descriptor->label, el.content); return;
    }
}

// The operation text of an invoke or a return error; empty unless the operation value is an integer.
std::string operationText(std::uint8_t component, const ByteReader& content, std::size_t invokeIdLength) {
    std::uint8_t tag = 0;
    std::uint8_t value = 0;
    // The invoke id has variable length and shifts what follows: with one octet the tag is at
    // offset 6 and the value at 8.
    if (!content.octetAt(kOperationTagOffset + invokeIdLength, tag) || tag != kIntegerTag) return {};
    if (!content.octetAt(kOperationValueOffset + invokeIdLength, value)) return {};
    // Results and rejects get no operation text, so their summary consists of the label alone.
    if (component != kInvoke && component != kReturnError) return {};
    if (const char* text = findCodeText(kOperationTexts, value)) return text;
    // Limited to invokes: a return error with value 12 carries no number to look for and ends as
    // hexadecimal digits below.
    if (component == kInvoke && (value == kOperationDiversionInformation || value == kOperationCallRerouting)) {
        std::uint8_t argumentLength = 0;
        if (!content.octetAt(kArgumentLengthOffset + invokeIdLength, argumentLength)) return {};
        ByteReader argument = content.from(kArgumentOffset + invokeIdLength);
        ByteReader cut;
        // An argument length that reaches past the content is cut to what is there, so a truncated
        // element can still yield its number.
        argument.readSub(argumentLength < argument.remaining() ? argumentLength : argument.remaining(), cut);
        std::string text = "Caller redirected: ";
        char number[kTextCapacity];
        if (FindFirstString(number, sizeof number, cut)) {
            // "30123456" has more than four digits and becomes "Caller redirected: 030123456",
            // while a short number such as "110" stays as it is.
            if (std::string_view(number).size() > kShortNumberLength) text += '0';
            text += number;
        } else {
            text += '?';
        }
        return text;
    }
    std::string text = "??  ";  // the value in two hexadecimal digits and two blanks
    // Overwrites the two question marks in place; value 34 gives "22" and the two blanks.
    putHex(text.data(), value, 2);
    return text;
}

}  // namespace

// Writes one detail line for each part found in its table. For octet3 0x21 and octet3a 0x80 these
// are "national number", "ISDN/Telephony numbering plan", "user provided, not screened" and
// "presentation allowed".
void DChannelEngine::TraceNumberInfo(std::uint32_t controller, std::uint8_t octet3, std::uint8_t octet3a, std::uint8_t reason) {
    constexpr std::uint8_t kPlanMask = 0x0F;
    constexpr std::uint8_t kScreeningMask = 0x03;
    constexpr std::uint8_t kPresentationMask = 0x60;
    constexpr std::uint8_t kReasonMask = 0x0F;
    constexpr std::uint8_t kReasonSpareMask = 0x70;
    traceDetail(*this, controller, findCodeText(kTypeOfNumberTexts, octet3 & kTypeOfNumberMask));
    traceDetail(*this, controller, findCodeText(kNumberingPlanTexts, octet3 & kPlanMask));
    // A clear extension bit says that octet 3a follows. If it is set, octet3a holds nothing from
    // the message, and its zero bits would read as real statements on screening and presentation.
    if ((octet3 & kExtensionBit) == 0) {
        traceDetail(*this, controller, findCodeText(kScreeningTexts, octet3a & kScreeningMask));
        traceDetail(*this, controller, findCodeText(kPresentationTexts, octet3a & kPresentationMask));
    }
    // The top bit is ignored, but a set spare bit suppresses the line: 0x8A is traced as "call
    // deflection", 0x9A is not.
    if (reason != kNoReason && (reason & kReasonSpareMask) == 0) {
        traceDetail(*this, controller, findCodeText(kRedirectionReasonTexts, reason & kReasonMask));
    }
}

void DChannelEngine::TraceLocation(std::uint32_t controller, std::uint8_t location) {
    traceDetail(*this, controller, findCodeText(kLocationTexts, location));
}

// Builds the summary from a six-character label, a blank and the operation text. The content 91 A1
// 06 02 01 05 02 01 04 is an invoke with a one-octet id and value 4, giving " 3PTY"; with A3 as
// second octet it becomes "ERROR  3PTY".
void DChannelEngine::TraceFacility(std::uint32_t controller, const ByteReader& content) {
    if (TraceOption == 0 || content.remaining() < kMinFacility) return;
    const std::uint8_t profile = content.octetOr(0, 0) & kProfileMask;
    const std::uint8_t component = content.octetOr(1, 0) & kComponentTagMask;
    const std::size_t invokeIdLength = content.octetOr(kInvokeIdLengthOffset, 0) & kLengthMask;
    std::string label;
    // For another profile the label stays empty, but the operation text is still looked up and the
    // line written.
    if (profile == kSupplementaryServices) {
        switch (component) {
            case kInvoke:
            case kReturnError:
                // An invoke or error too short to hold an operation value gets no summary; the hex
                // line already shows its octets.
                if (content.remaining() < kMinInvokeOrError) return;
                if (component == kReturnError) label = "ERROR ";
                break;
            case kReturnResult: label = "OK    "; break;
            case kReject: label = "REJECT"; break;
            default: {
                char text[8];
                // The mask limits component to two hexadecimal digits, so the text has six
                // characters like the other labels and fits the buffer.
                std::snprintf(text, sizeof text, "?%02X   ", component);
                label = text;
                break;
            }
        }
    }
    label += ' ';
    label += operationText(component, content, invokeIdLength);
    TraceWrite(controller, nullptr, 0, true, kFacilityIndent, label.c_str());
}

// Depth-first search for the first element that yields text: constructed elements are entered,
// enumerated ones and those of at most one octet are skipped. A1 07 0A 01 02 80 02 31 32 enters
// A1, passes over the enumerated 02 and returns "12". On failure text is empty, provided capacity
// is not 0.
bool FindFirstString(char* text, std::size_t capacity, const ByteReader& data) {
    if (capacity == 0) return false;
    text[0] = '\0';
    // An explicit stack instead of recursion, so deeply nested input does not use up the call
    // stack.
    std::vector<ByteReader> outer;  // the levels to go on with after a constructed element
    ByteReader level = data;
    for (;;) {
        while (level.remaining() >= 2 && text[0] == '\0') {
            const std::uint8_t tag = level.octetOr(0, 0);
            const std::uint8_t length = level.octetOr(1, 0);
            // The loop condition guarantees two octets, so the subtraction cannot wrap. An element
            // longer than its level ends that level, and the search goes on behind the enclosing
            // element.
            if (length > level.remaining() - 2) break;
            ByteReader content;
            level.skip(2);
            level.readSub(length, content);
            if ((tag & kConstructedContextMask) == kConstructedContext) {
                // Saved after the element has been skipped and read, so the search later resumes
                // at its successor and does not enter it twice.
                outer.push_back(level);
                level = content;
            } else if (tag != kEnumeratedTag && length > 1) {
                copyContentText(content, 0, text, capacity);
            }
        }
        if (text[0] != '\0' || outer.empty()) break;
        level = outer.back();
        outer.pop_back();
    }
    return text[0] != '\0';
}

void DChannelEngine::TraceElements(std::uint32_t controller, const std::uint8_t* elements, std::size_t length) {
    // Tested before the walk, which spares decoding the message when tracing is off.
    if (TraceOption == 0 || elements == nullptr) return;
    forEachDecodedElement(std::span<const std::uint8_t>(elements, length),
                          [this, controller](const DecodedElement& element) { traceElement(*this, controller, element); });
}

}  // namespace linovex
