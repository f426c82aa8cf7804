#pragma once

#include <string_view>

namespace kalmentro::testing {

// Lines by which a run seen from outside tells where it stands.
constexpr std::string_view TitleText = "KALMENTRO";
constexpr std::string_view TitlePause = "PRESS ANY KEY TO CONTINUE"; // the title screen's last line
constexpr std::string_view IntroductionText = "INTRODUCTION:";
constexpr std::string_view SectionOnePrompt = "Which would your reaction most likely be (A-E)? >";
constexpr std::string_view SectionTwoPrompt = "What is your answer? (A-D)  >";

} // namespace kalmentro::testing
