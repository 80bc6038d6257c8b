// Colours for text lines on a terminal, in ripgrep's manner: the input's name magenta, the
// label bold red, the offset green. --color decides; NO_COLOR (set and not empty) turns the
// automatic choice off, as https://no-color.org asks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tabscout::front {

enum class ColourChoice : std::uint8_t { automatic, always, never };

// Whether to colour, for --color WHEN, standard output being a terminal or not, and NO_COLOR.
bool use_colour(ColourChoice choice, bool output_is_terminal, const char* no_colour_variable) noexcept;

// An input's name as -l, -c, --files and -S print it, in the names' colour.
std::string coloured_name(std::string_view name);

// A text line coloured: `prefix` bytes of names ("PATH:MEMBER:"), then the report line, whose
// label is `label` and whose offset follows " found at ".
std::string coloured_line(std::string_view line, std::size_t prefix, std::string_view label);

}  // namespace tabscout::front
