// The error catalogue: what the interface shows for one error code (title, body, action label)
// in each interface language, with the code's severity, recovery and whether the result was kept.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "core/copy/locale.h"
#include "core/copy/settings_target.h"
#include "core/names/names.h"
#include "core/settings/platform.h"

namespace quendrile::copy {

enum class ErrorCode : std::uint8_t {
  AUD_001,
  AUD_002,
  AUD_003,
  AUD_004,
  REC_001,
  REC_002,
  REC_003,
  REC_004,
  REC_005,
  INS_001,
  INS_002,
  INS_003,
  STO_001,
  STO_002,
  NET_001,
  NET_002,
  ENV_001,
  ENV_002,
  GEN_001,
};

enum class Severity : std::uint8_t { notice, recoverable, blocking };

enum class Recovery : std::uint8_t {
  retry,
  open_settings,
  free_space,
  redownload_model,
  restart_app,
  contact_support,
  none,
};

// One looked-up error. Texts are static; `settings_target` is set exactly when the recovery is
// open_settings; `action_label` is empty exactly when the recovery is none.
struct ErrorInfo {
  std::string_view code;
  std::string_view title;
  std::string_view body;
  std::string_view action_label;
  Recovery recovery = Recovery::none;
  std::optional<SettingsTarget> settings_target;
  Severity severity = Severity::notice;
  bool result_preserved = false;
  friend bool operator==(const ErrorInfo&, const ErrorInfo&) = default;
};

// The code's row in `locale`; the platform only chooses between the two forms of a body that
// names the system's settings application.
ErrorInfo error_info(ErrorCode code, Platform platform, Locale locale);

// The code whose seven-character text ("AUD-001") is exactly `text`; any other text, lower case
// included, is GEN-001.
ErrorCode error_code_from_text(std::string_view text);

constexpr auto name_table(names::Of<ErrorCode>) {
  return names::table<ErrorCode>({
      {ErrorCode::AUD_001, "AUD-001"}, {ErrorCode::AUD_002, "AUD-002"},
      {ErrorCode::AUD_003, "AUD-003"}, {ErrorCode::AUD_004, "AUD-004"},
      {ErrorCode::REC_001, "REC-001"}, {ErrorCode::REC_002, "REC-002"},
      {ErrorCode::REC_003, "REC-003"}, {ErrorCode::REC_004, "REC-004"},
      {ErrorCode::REC_005, "REC-005"}, {ErrorCode::INS_001, "INS-001"},
      {ErrorCode::INS_002, "INS-002"}, {ErrorCode::INS_003, "INS-003"},
      {ErrorCode::STO_001, "STO-001"}, {ErrorCode::STO_002, "STO-002"},
      {ErrorCode::NET_001, "NET-001"}, {ErrorCode::NET_002, "NET-002"},
      {ErrorCode::ENV_001, "ENV-001"}, {ErrorCode::ENV_002, "ENV-002"},
      {ErrorCode::GEN_001, "GEN-001"},
  });
}

constexpr auto name_table(names::Of<Severity>) {
  return names::table<Severity>({
      {Severity::notice, "notice"},
      {Severity::recoverable, "recoverable"},
      {Severity::blocking, "blocking"},
  });
}

constexpr auto name_table(names::Of<Recovery>) {
  return names::table<Recovery>({
      {Recovery::retry, "retry"},
      {Recovery::open_settings, "open_settings"},
      {Recovery::free_space, "free_space"},
      {Recovery::redownload_model, "redownload_model"},
      {Recovery::restart_app, "restart_app"},
      {Recovery::contact_support, "contact_support"},
      {Recovery::none, "none"},
  });
}

}  // namespace quendrile::copy
