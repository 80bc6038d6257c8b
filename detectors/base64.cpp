// The base64 alphabet as a program holds it: a zero-terminated text.
#include <string_view>

#include "detectors/catalogue.h"
#include "scan/helper.h"

namespace tabscout {
namespace {

// The 64 characters in value order; the terminating zero takes part in the comparison, so
// the alphabet followed by padding or by other text is not taken for the table.
constexpr char base64_chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view BASE64_TEXT{base64_chars, sizeof base64_chars - 1};
constexpr std::int32_t BASE64_SIZE = sizeof base64_chars;  // with the zero
static_assert(BASE64_SIZE == 65);

}  // namespace

// Text is shared by both orders.
std::int32_t find_base64(Report& out, ScanBytes at, std::uint64_t offset) {
  if (!out.tries_shared() || !cstring_at(at, BASE64_TEXT)) return 0;
  write_report(out, "base64_charset", bytearr_to_int32be(text_bytes(base64_chars, 4)), BASE64_SIZE,
               offset);
  report_as_shared(out);
  return BASE64_SIZE;
}

void base64_patterns(PatternList& out) {
  out.push_back({text_bytes(base64_chars, sizeof base64_chars)});
}

}  // namespace tabscout
