#pragma once
#include <string>

#include "util/version.h"

namespace linovex {

// WindowTitle: the frame's title, which other programs look the running monitor up by.
inline const std::string WindowTitle = kWindowTitleText;

}  // namespace linovex
