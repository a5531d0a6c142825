#include "Quendrile/dictation/values/app_context.h"

#include <algorithm>
#include <utility>

#include "platform/dispatch/guarded.h"
#include "platform/services/front_app.h"

namespace quendrile::dictation {
namespace {

struct Providers {
  FrontApp::Provider provider;
  FrontApp::NameProvider nameProvider;
};

dispatch::Guarded<Providers>& providers() {
  static dispatch::Guarded<Providers> shared;
  return shared;
}

FrontApp::Provider initialProvider() {
  return [] { return FrontApp::systemFrontmost(); };
}

FrontApp::NameProvider initialNameProvider() {
  return [](const std::string& bundleId) { return FrontApp::systemDisplayName(bundleId); };
}

using SharedMaps = std::shared_ptr<const AppContext::Maps>;

// Readers copy the pointer and then read maps nobody changes any more.
dispatch::Guarded<SharedMaps>& mapSlot() {
  static dispatch::Guarded<SharedMaps> slot(std::make_shared<const AppContext::Maps>());
  return slot;
}

// Replaces the maps with what `make` builds from the current ones, in one step, so that
// replacing one map keeps the other one's latest value. The previous maps are released
// outside the lock.
template <class Make>
void publish(Make make) {
  SharedMaps previous;
  mapSlot().with([&](SharedMaps& maps) {
    previous = std::exchange(maps, std::make_shared<const AppContext::Maps>(make(*maps)));
  });
}

// The entry grammar of the texts the bridge receives: entries between ";", each split at its
// first "=" into two non-empty parts. Empty pieces are skipped and nothing is trimmed, so a
// blank stays part of the identifier or makes the value unknown.
template <class Visit>
void forEachEntry(std::string_view text, Visit visit) {
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(';', start), text.size());
    const std::string_view piece = text.substr(start, end - start);
    start = end + 1;
    const std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos || eq == 0 || eq + 1 == piece.size()) continue;
    visit(piece.substr(0, eq), piece.substr(eq + 1));
  }
}

}  // namespace

std::string FrontApp::current() { return provider()(); }

FrontApp::Provider FrontApp::provider() {
  Provider provider = providers().with([](const Providers& shared) { return shared.provider; });
  return provider ? provider : initialProvider();
}

void FrontApp::setProvider(Provider provider) {
  providers().with([&](Providers& shared) { shared.provider.swap(provider); });
}

FrontApp::NameProvider FrontApp::nameProvider() {
  NameProvider provider =
      providers().with([](const Providers& shared) { return shared.nameProvider; });
  return provider ? provider : initialNameProvider();
}

void FrontApp::setNameProvider(NameProvider provider) {
  providers().with([&](Providers& shared) { shared.nameProvider.swap(provider); });
}

std::string FrontApp::systemFrontmost() {
  auto desktop = platform::systemFrontAppProvider();
  return desktop ? desktop->frontmost() : std::string();
}

std::string FrontApp::systemDisplayName(const std::string& bundleId) {
  if (bundleId.empty()) return {};
  auto desktop = platform::systemFrontAppProvider();
  return desktop ? desktop->displayName(bundleId) : bundleId;
}

AppCategory AppContext::current() { return category(FrontApp::current()); }

AppCategory AppContext::category(std::string_view bundleId) {
  return app_context::resolve(bundleId, maps()->overrides);
}

PolishTone AppContext::tone(AppCategory category) { return tone::resolve(category, maps()->tones); }

std::shared_ptr<const AppContext::Maps> AppContext::maps() { return mapSlot().get(); }

AppOverrides AppContext::overrides() { return maps()->overrides; }
ToneOverrides AppContext::tones() { return maps()->tones; }

void AppContext::setOverrides(AppOverrides overrides) {
  publish([&](const Maps& current) { return Maps{std::move(overrides), current.tones}; });
}

void AppContext::setTones(ToneOverrides tones) {
  publish([&](const Maps& current) { return Maps{current.overrides, std::move(tones)}; });
}

void AppContext::setMaps(AppOverrides overrides, ToneOverrides tones) {
  publish([&](const Maps&) { return Maps{std::move(overrides), std::move(tones)}; });
}

void AppContext::applyTexts(std::optional<std::string_view> appContext,
                            std::optional<std::string_view> tone) {
  setMaps(parseOverrides(appContext.value_or(std::string_view())),
          parseTones(tone.value_or(std::string_view())));
}

AppOverrides AppContext::parseOverrides(std::string_view text) {
  AppOverrides map;
  forEachEntry(text, [&](std::string_view key, std::string_view value) {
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
