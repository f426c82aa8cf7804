#pragma once

#include "table.h"

#include <string>
#include <string_view>
#include <vector>

namespace kalmentro::bench {

// The web page's figures, measured in headless chromium by web_bench.mjs:
// the page in `pageFolder`, against a page of xterm.js alone that writes
// the title bytes. Fails when the script fails or prints something else.
std::vector<Figure> measureWebFigures(int rounds, const std::string& pageFolder, std::string_view titleBytes);

// The script's lines, one figure each, fields separated by tabs: name,
// unit, baseline's name, judged (ratio, value, reported), bound (at-most,
// below), limit, the program's values and the baseline's, each separated by
// commas.
std::vector<Figure> parseFigures(std::string_view lines);

} // namespace kalmentro::bench
