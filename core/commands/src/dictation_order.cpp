#include "core/commands/dictation_order.h"

#include <cmath>

#include "core/unicode/white_space.h"

namespace quendrile::commands {

namespace dictation_order {

std::uint8_t decide(std::uint8_t previous, const RecognitionResult& result) {
  if (!result.is_final) return 0;
  if (previous == 2 || previous == 3) return previous;
  return unicode::is_blank(result.text) ? 1 : 2;
}

}  // namespace dictation_order

namespace limits {
namespace {

__extension__ typedef unsigned __int128 Wide;  // GCC's and Clang's; holds 2^83

}  // namespace

std::optional<Duration> seconds(double value) {
  // 2^63: the first double whose whole seconds no longer fit.
  constexpr double kLimit = 9223372036854775808.0;
  if (!std::isfinite(value) || value < 0.0 || value >= kLimit) return std::nullopt;
  const double whole = std::floor(value);
  const double fraction = value - whole;  // exact: both share the value's exponent range
  auto secs = static_cast<std::int64_t>(whole);
  if (fraction == 0.0) return Duration{secs, 0};

  // fraction = mantissa * 2^-shift exactly, with a 53-bit integer mantissa; its nanoseconds
  // are mantissa * 10^9 / 2^shift, rounded here in integers so that no step rounds twice.
  int exponent = 0;
  const double normalized = std::frexp(fraction, &exponent);  // in [0.5, 1)
  const auto mantissa = static_cast<Wide>(std::ldexp(normalized, 53));
  const int shift = 53 - exponent;                // at least 54: the fraction is below 1
  const Wide scaled = mantissa * 1'000'000'000u;  // below 2^83
  std::uint64_t nanos = 0;
  if (shift < 120) {
    const Wide one = 1;
    const Wide quotient = scaled >> shift;
    const Wide remainder = scaled & ((one << shift) - 1);
    const Wide half = one << (shift - 1);
    nanos = static_cast<std::uint64_t>(quotient);
    if (remainder > half || (remainder == half && (nanos & 1u) != 0)) ++nanos;
  }  // else the fraction is below 2^-66 s: nothing of a nanosecond
  if (nanos >= 1'000'000'000u) {
    // Rounded up into the next second. A fraction exists only below 2^52, so this fits.
    ++secs;
    nanos -= 1'000'000'000u;
  }
  return Duration{secs, static_cast<std::uint32_t>(nanos)};
}

}  // namespace limits

}  // namespace quendrile::commands
