// The session file's object, read through the interface's bounded JSON reading path; the
// session store (session_store.h) builds the signed-in session from it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/channel/value.h"

namespace quendrile::account {

// The largest session file read: the four members, or with the two tokens of an older build.
inline constexpr std::size_t kMaxSessionFileBytes = 64 * 1024;

// The file's JSON object; nothing when the file is missing, cannot be read (a link, not a
// regular file of this user, over kMaxSessionFileBytes), is not JSON or not an object.
std::optional<channel::Value::Map> readSessionFileObject(const std::string& path);

}  // namespace quendrile::account
