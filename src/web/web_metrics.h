#pragma once
// /metrics: the monitor's counters in the Prometheus text format (version 0.0.4), every name
// beginning with linovex_, each family with its HELP and TYPE lines.
#include <string>

#include "web/web_hub.h"

namespace linovex::web {

inline constexpr const char* kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

// metricsText: the families of counts, one sample a line, the text ending in a line feed.
std::string metricsText(const WebHub::Counts& counts);

}  // namespace linovex::web
