/*
 * Builds the terminal's text for one channel row: controller, channel and status come first, and a
 * channel with a call gets the cells of the call list after them.
 */
#include "app/headless/row_line.h"

#include <utility>

#include "app/runtime/channel_rows.h"

namespace linovex {

namespace {

std::string orQuestionMark(std::string text) { return text.empty() ? std::string("?") : text; }

}  // namespace

std::string headlessRowLine(std::uint32_t controller, int channel, std::string_view status, const ChannelView& view) {
    std::string line = "ISDN" + std::to_string(controller) + " B" + std::to_string(channel) + " ";
    line += status;
    // A free channel's line ends at its status, so it carries no question marks for cells that
    // have no call.
    if (view.state == ChannelState::Free) return line;
    // The cells the list shows, so that the terminal and the window never differ.
    ListCells cells = listCells(view);
    line += " " + orQuestionMark(std::move(cells.msn));
    line += view.incoming ? " < " : " > ";
    line += orQuestionMark(std::move(cells.remote));
    if (!cells.name.empty()) line += " (" + cells.name + ")";
    if (!cells.service.empty()) line += " " + cells.service;
    return line;
}

}  // namespace linovex
