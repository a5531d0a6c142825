// An owned file descriptor (platform/files' UniqueFd, by the name the media code uses).
#pragma once

#include "platform/files/unique_fd.h"

namespace quendrile::platform::media {

using files::UniqueFd;

}  // namespace quendrile::platform::media
