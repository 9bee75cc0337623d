#pragma once
// TempProfile: the user profile of one test, profile.ini in a fresh folder that
// LINOVEX_PROFILE names while the fixture lives (the variable is restored and the folder
// removed afterwards). The folder serves the test's other files too.
#include <string>
#include <string_view>

#include "temp_dir.h"

namespace linovex::testing {

class TempProfile {
public:
    TempProfile() : env_("LINOVEX_PROFILE", dir_.file("profile.ini")) {}

    // folder: the fixture's folder, ending in '/'.
    std::string folder() const { return dir_.path(); }
    const TempDir& dir() const { return dir_; }
    // write / text: the profile's bytes ("" before anything wrote it).
    void write(std::string_view text) const { dir_.write("profile.ini", text); }
    std::string text() const { return dir_.read("profile.ini"); }
    // hasLine: the profile holds line, a whole line.
    bool hasLine(std::string_view line) const {
        const std::string all = "\n" + text();
        return all.find("\n" + std::string(line) + "\n") != std::string::npos;
    }

private:
    TempDir dir_;
    ScopedEnv env_;
};

}  // namespace linovex::testing
