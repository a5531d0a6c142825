// The readiness introduction and home-screen texts that open the readiness plan answer,
// including the notices about the fn key.
#pragma once

#include <span>

#include "core/copy/locale.h"
#include "core/copy/table.h"

namespace quendrile::copy {

// The 20 introduction and home texts of `locale`, in answer order. "home_fn_notice_body" holds
// "{what}", which the receiver fills with one of the four "home_fn_claim_*" texts; in Korean
// and Japanese "home_press_prefix" is empty because the sentence follows the key's name.
CopyTable home_copy(Locale locale);
CopyTable home_copy(Locale locale, Platform platform);

std::span<const Row> home_rows();

}  // namespace quendrile::copy
