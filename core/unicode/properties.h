// Unicode character properties from ICU (White_Space, Alphabetic, general category N,
// Numeric_Type, Uppercase, Lowercase), with ASCII answered without a table look-up.
#pragma once

namespace quendrile::unicode {

// Values above U+10FFFF (such as a reader's own "no character" marker) have none of these.
bool is_white_space(char32_t c);  // White_Space: tab to carriage return, space, U+0085, U+00A0, ...
bool is_alphabetic(char32_t c);   // Alphabetic
bool is_number(char32_t c);       // general category N (Nd, Nl or No)
bool is_alphanumeric(char32_t c);    // Alphabetic or general category N
bool has_numeric_value(char32_t c);  // Numeric_Type other than None (also CJK numerals 一, 万)
bool is_uppercase(char32_t c);       // Uppercase
bool is_lowercase(char32_t c);       // Lowercase
// Of a script whose words and sentences are written without spaces between them (Han,
// Hiragana, Katakana, Thai, Lao, Khmer, Myanmar, Tibetan), or a full-width form or CJK mark.
bool is_written_without_spaces(char32_t c);

}  // namespace quendrile::unicode
