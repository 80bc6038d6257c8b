// Kinds of input told by their first bytes (-t/--type, -T/--type-not, --type-list): a binary
// scanner's inputs are told apart by what they hold, not by their names.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tabscout::front {

struct InputKind {
  std::string_view name;         // as -t takes it
  std::string_view description;  // what --type-list says it covers
};

// Every kind, in the order --type-list shows them.
std::span<const InputKind> input_kinds() noexcept;

// Bytes to read from a file's start to tell its kind.
inline constexpr std::size_t KIND_HEAD = 32 * 1024 + 8;

// The kind of a file beginning with `head` (its first KIND_HEAD bytes, or all of a shorter
// file); "other" when no magic number is known.
std::string_view kind_of(std::span<const std::uint8_t> head) noexcept;

}  // namespace tabscout::front
