/*
 * Reads the two override texts into maps and answers which application is in front, and its
 * category and tone. Both parsers share one entry splitter and drop what they do not recognise, so
 * a malformed text gives a smaller map and no error. Lookups hand the maps to the core's
 * resolvers; the front-application calls go through optional functions and fall back when one is
 * unset.
 */
#include "Quendrile/dictation/values/app_context.h"

#include <algorithm>
#include <utility>

#include "platform/services/front_app.h"

namespace quendrile::dictation {
namespace {

// The entry grammar of the texts the bridge receives: entries between ";", each split at its
// first "=" into two non-empty parts. Empty pieces are skipped and nothing is trimmed, so a
// blank stays part of the identifier or makes the value unknown.
template <class Visit>
void forEachEntry(std::string_view text, Visit visit) {
  std::size_t start = 0;
  // start may equal the size: an empty text or a trailing ";" gives one last empty piece, which is
  // skipped, and end + 1 then ends the loop.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(';', start), text.size());
    const std::string_view piece = text.substr(start, end - start);
    start = end + 1;
    const std::size_t eq = piece.find('=');
    // "a=b=c" passes as "a" and "b=c"; "a", "=b" and "a=" are dropped.
    if (eq == std::string_view::npos || eq == 0 || eq + 1 == piece.size()) continue;
    visit(piece.substr(0, eq), piece.substr(eq + 1));
  }
}

}  // namespace

FrontApp FrontApp::of(std::shared_ptr<platform::FrontAppProvider> desktop) {
  if (!desktop) return {};
  // Both functions share ownership of the provider. The window function stays empty, so
  // focusedWindow() answers nothing.
  return {[desktop] { return desktop->frontmost(); },
          [desktop](const std::string& appId) {
            return appId.empty() ? std::string() : desktop->displayName(appId);
          },
          {}};
}

std::string FrontApp::current() const { return provider ? provider() : std::string(); }

std::string FrontApp::displayName(const std::string& appId) const {
  return nameProvider ? nameProvider(appId) : appId;
}

std::optional<std::uint64_t> FrontApp::focusedWindow() const {
  return window ? window() : std::nullopt;
}

AppCategory AppContext::category(std::string_view appId) const {
  return app_context::resolve(appId, overrides);
}

PolishTone AppContext::tone(AppCategory category) const { return tone::resolve(category, tones); }

AppContext AppContext::fromTexts(std::optional<std::string_view> appContext,
                                 std::optional<std::string_view> tone) {
  return {parseOverrides(appContext.value_or(std::string_view())),
          parseTones(tone.value_or(std::string_view()))};
}

AppOverrides AppContext::parseOverrides(std::string_view text) {
  AppOverrides map;
  forEachEntry(text, [&](std::string_view key, std::string_view value) {
    // The last valid entry for an identifier wins; a later one with an unknown category leaves the
    // earlier in place.
    if (auto category = names::find<AppCategory>(value))
      map.insert_or_assign(std::string(key), *category);
  });
  return map;
}

ToneOverrides AppContext::parseTones(std::string_view text) {
  ToneOverrides map;
  forEachEntry(text, [&](std::string_view key, std::string_view value) {
    if (key != "chat" && key != "writing") return;
    if (auto tone = names::find<PolishTone>(value)) map.insert_or_assign(std::string(key), *tone);
  });
  return map;
}

}  // namespace quendrile::dictation
