/*
 * Wraps parts of report lines in terminal colour sequences. use_colour decides whether to colour
 * at all. coloured_name and coloured_line each build a new string in which every painted part is
 * followed by the reset sequence.
 */
#include "records/colour.h"

#include <algorithm>

namespace tabscout::front {
namespace {

constexpr std::string_view NAME = "\x1b[35m";
constexpr std::string_view LABEL = "\x1b[1;31m";
constexpr std::string_view OFFSET = "\x1b[32m";
constexpr std::string_view RESET = "\x1b[0m";

// Empty text gets no sequences at all, so an empty name or offset adds nothing.
void paint(std::string& out, std::string_view text, std::string_view colour) {
  if (text.empty()) return;
  out.append(colour);
  out.append(text);
  out.append(RESET);
}

}  // namespace

bool use_colour(ColourChoice choice, bool output_is_terminal, const char* no_colour_variable) noexcept {
  switch (choice) {
    case ColourChoice::always: return true;
    case ColourChoice::never: return false;
    case ColourChoice::automatic: break;
  }
  // Automatic colours only a terminal, and only when the variable is unset or empty; a value of
  // "1" turns colour off.
  return output_is_terminal && (no_colour_variable == nullptr || *no_colour_variable == '\0');
}

std::string coloured_name(std::string_view name) {
  std::string out;
  paint(out, name, NAME);
  return out;
}

std::string coloured_line(std::string_view line, std::size_t prefix, std::string_view label) {
  std::string out;
  // Clamping keeps substr from throwing when the prefix is longer than the line.
  prefix = std::min(prefix, line.size());
  // The names, each followed by its colon, the colons left plain.
  std::string_view names = line.substr(0, prefix);
  while (!names.empty()) {
    const std::size_t colon = names.find(':');
    paint(out, names.substr(0, colon), NAME);
    // For "a:b:" this paints "a" and "b", keeps both colons plain, and ends with names empty.
    if (colon == std::string_view::npos) break;
    out += ':';
    names.remove_prefix(colon + 1);
  }
  std::string_view rest = line.substr(prefix);
  if (!label.empty() && rest.starts_with(label)) {
    paint(out, label, LABEL);
    rest.remove_prefix(label.size());
  }
  constexpr std::string_view at = " found at ";
  const std::size_t found = rest.find(at);
  if (found == std::string_view::npos) {
    out.append(rest);
    return out;
  }
  out.append(rest.substr(0, found + at.size()));
  rest.remove_prefix(found + at.size());
  const std::size_t end = rest.find_first_of(" \n");
  paint(out, rest.substr(0, end), OFFSET);
  if (end != std::string_view::npos) out.append(rest.substr(end));
  return out;
}

}  // namespace tabscout::front
