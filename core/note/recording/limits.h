// Limits and identifier rules of on-device recording records, in bytes as the store keeps
// them: the store checks them before storing, the shell and the interface before sending.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quendrile::note::local_recording {

inline constexpr std::size_t kMaxRecordingIdBytes = 128;
inline constexpr std::size_t kMaxWindowSegments = 100;
inline constexpr std::size_t kMaxSegmentIdBytes = 128;
inline constexpr std::size_t kMaxSegmentTextBytes = 4096;
inline constexpr std::size_t kMaxTokenBytes = 256;
inline constexpr std::size_t kMaxTurns = 8192;
inline constexpr unsigned kMaxSpeakers = 32;
inline constexpr std::size_t kMaxSummaryBytes = 65536;
inline constexpr std::size_t kMaxSummaryListItems = 100;
inline constexpr std::size_t kMaxSummaryValueBytes = 4096;

namespace detail {
constexpr bool is_lower_digit_or_hyphen(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}
constexpr bool is_segment_id_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}
}  // namespace detail

// A recording's id, also its note's id and its folder's name: "rec-" and at least one of a-z,
// 0-9 and "-", at most kMaxRecordingIdBytes in all.
constexpr bool is_recording_id(std::string_view id) {
  constexpr std::string_view kPrefix = "rec-";
  if (id.size() <= kPrefix.size() || id.size() > kMaxRecordingIdBytes) return false;
  if (!id.starts_with(kPrefix)) return false;
  for (const char c : id.substr(kPrefix.size())) {
    if (!detail::is_lower_digit_or_hyphen(c)) return false;
  }
  return true;
}

// 1 to kMaxSegmentIdBytes of A-Z, a-z, 0-9, "-" and "_".
constexpr bool is_segment_id(std::string_view id) {
  if (id.empty() || id.size() > kMaxSegmentIdBytes) return false;
  for (const char c : id) {
    if (!detail::is_segment_id_byte(c)) return false;
  }
  return true;
}

// 1 to kMaxTokenBytes bytes, each from "!" to "~".
constexpr bool is_printable_token(std::string_view text) {
  if (text.empty() || text.size() > kMaxTokenBytes) return false;
  for (const char c : text) {
    if (c < '!' || c > '~') return false;
  }
  return true;
}

// A printable token without "/" and "\".
constexpr bool is_source_version(std::string_view text) {
  return is_printable_token(text) && text.find_first_of("/\\") == std::string_view::npos;
}

}  // namespace quendrile::note::local_recording
