/*
 * Answers each property question in two steps: ASCII by plain comparisons, everything else by
 * ICU's tables. Values beyond the last scalar are turned away before they reach ICU.
 */
#include "core/unicode/properties.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

namespace quendrile::unicode {
namespace {

constexpr char32_t kMaxScalar = 0x10FFFF;

// The range is checked before the cast because UChar32 is signed, and a large char32_t would turn
// negative.
bool has(char32_t c, UProperty property) {
  return c <= kMaxScalar && u_hasBinaryProperty(static_cast<UChar32>(c), property) != 0;
}

bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

}  // namespace

bool is_white_space(char32_t c) {
  if (c < 0x80) return c == U' ' || (c >= U'\t' && c <= U'\r');
  return has(c, UCHAR_WHITE_SPACE);
}

bool is_alphabetic(char32_t c) {
  if (c < 0x80) return is_ascii_letter(c);
  return has(c, UCHAR_ALPHABETIC);
}

bool is_number(char32_t c) {
  if (c < 0x80) return c >= U'0' && c <= U'9';
  // The macro gives a mask with the single bit of the character's category, so one AND tests for
  // Nd, Nl and No together.
  return c <= kMaxScalar && (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_N_MASK) != 0;
}

bool is_alphanumeric(char32_t c) { return is_alphabetic(c) || is_number(c); }

// Wider than is_number: 一 has the category of a letter but a numeric type, so it is accepted here
// and not there.
bool has_numeric_value(char32_t c) {
  if (c < 0x80) return c >= U'0' && c <= U'9';
  return c <= kMaxScalar &&
         u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool is_uppercase(char32_t c) {
  if (c < 0x80) return c >= U'A' && c <= U'Z';
  return has(c, UCHAR_UPPERCASE);
}

bool is_lowercase(char32_t c) {
  if (c < 0x80) return c >= U'a' && c <= U'z';
  return has(c, UCHAR_LOWERCASE);
}

bool is_written_without_spaces(char32_t c) {
  if (c < 0x80 || c > kMaxScalar) return false;
  // CJK symbols and punctuation (。、「」), and the full-width forms (！，？).
  if ((c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFF60)) return true;
  // The ranges above come first because marks such as 。 have the script Common, which the switch
  // would answer with false.
  UErrorCode error = U_ZERO_ERROR;
  switch (uscript_getScript(static_cast<UChar32>(c), &error)) {
    case USCRIPT_HAN:
    case USCRIPT_HIRAGANA:
    case USCRIPT_KATAKANA:
    case USCRIPT_THAI:
    case USCRIPT_LAO:
    case USCRIPT_KHMER:
    case USCRIPT_MYANMAR:
    case USCRIPT_TIBETAN:
      return U_SUCCESS(error);
    default:
      return false;
  }
}

}  // namespace quendrile::unicode
