// The definition files compiled into the program (catalogue/**/*.def, the detectors' own
// first), as the build embeds them.
#pragma once

#include <span>
#include <string_view>

namespace tabscout {

struct DefinitionFile {
  std::string_view path;  // relative to the source tree: "catalogue/hash/sha512.def"
  std::string_view text;
};

std::span<const DefinitionFile> builtin_definition_files() noexcept;

}  // namespace tabscout
