// Texts that two copy tables carry under their own keys and that must stay one text.
#pragma once

#include "core/copy/table.h"

namespace quendrile::copy {

// The label of automatic language detection: the "auto" language option and the settings
// screen's language_auto.
// clang-format off
inline constexpr Texts kAutoDetectLabel = {"Detect from what I say", "말하는 언어로 자동 인식", "Detectar según lo que digo", "話した言語を自動で判定", "根据说话内容自动判断"};
// clang-format on

}  // namespace quendrile::copy
