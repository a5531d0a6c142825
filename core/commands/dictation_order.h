// Two small rules of a dictation: the order code of recognition results as they arrive, and
// seconds as an exact duration.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quendrile::commands {

namespace dictation_order {

struct RecognitionResult {
  std::string text;
  bool is_final = false;
};

// Codes 0 to 3: 0 while the result is not final; a final result keeps a previous 2 or 3,
// else gives 1 when its text is blank (Unicode white space only) and 2 when it has text.
std::uint8_t decide(std::uint8_t previous, const RecognitionResult& result);

}  // namespace dictation_order

namespace limits {

struct Duration {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;  // below 1,000,000,000
  friend bool operator==(const Duration&, const Duration&) = default;
};

// Seconds as whole seconds and nanoseconds, rounded to the nearest nanosecond of the exact
// value (a tie to the even one). Nothing for a negative, infinite or not-a-number value, or
// one whose whole seconds do not fit a signed 64-bit count.
std::optional<Duration> seconds(double value);

}  // namespace limits

}  // namespace quendrile::commands
