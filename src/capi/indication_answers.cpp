/*
 * Builds the response to a received CAPI indication. Commands listed in a rule table get a
 * response made from the header and a few fields, while manufacturer messages are passed to the
 * trace handling and are followed by an alarm step. The functions return the message instead of
 * sending it, so the caller has to put it.
 */
#include "capi/indication_answers.h"

#include <algorithm>
#include <array>

namespace linovex::capi {
namespace {

// How each indication is answered: the response carries nothing but the header and the
// address, except where a column says otherwise.
struct AnswerRule {
    Command command;
    std::uint16_t reject;
    bool echoDataHandle;
};

// A command without a row here gets no answer from answerFor.
constexpr std::array kAnswerRules{
    AnswerRule{Command::Connect, kRejectNormalClearing, false},
    AnswerRule{Command::ConnectActive, 0, false},
    AnswerRule{Command::Disconnect, 0, false},
    AnswerRule{Command::Info, 0, false},
    AnswerRule{Command::ConnectB3, 0, false},
    AnswerRule{Command::ConnectB3Active, 0, false},
    AnswerRule{Command::DisconnectB3, 0, false},
    AnswerRule{Command::DataB3, 0, true},
};

}  // namespace

std::optional<OutgoingMessage> answerFor(const CapiMessage& indication, std::uint16_t applId) {
    const auto rule = std::find_if(kAnswerRules.begin(), kAnswerRules.end(), [&](const AnswerRule& r) {
        return static_cast<std::uint8_t>(r.command) == indication.command;
    });
    // The table is searched by command alone, so the subcommand is tested as well; a confirmation
    // of a listed command gets no response. The end test also guards the later use of rule.
    if (rule == kAnswerRules.end() || subcommandOf(indication) != Subcommand::Indication) return std::nullopt;
    OutgoingMessage out;
    // Message number and address are taken over from the indication so that the response refers to
    // it.
    cmsgHeader(out.record, applId, rule->command, Subcommand::Response, indication.messageNumber,
               indication.address);
    out.record.reject = rule->reject;
    if (rule->echoDataHandle) out.record.dataHandle = indication.dataHandle;
    return out;
}

std::optional<OutgoingMessage> HandleIndication(const CapiMessage& indication,
                                                std::span<const std::uint8_t> message, std::uint16_t applId,
                                                CapiEvents& events) {
    if (commandOf(indication) == Command::Manufacturer) {
        auto answer = handleTraceIndication(indication, message, applId, events);
        // Runs after the frame has been decoded through the same events object, and also when
        // there is no answer to return.
        events.premiumAlarmStep();
        return answer;
    }
    return answerFor(indication, applId);
}

}  // namespace linovex::capi
