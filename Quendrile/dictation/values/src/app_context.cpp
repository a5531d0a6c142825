#include "Quendrile/dictation/values/app_context.h"

#include <mutex>

#include "platform/services/front_app.h"

namespace quendrile::dictation {
namespace {

struct Providers {
  std::mutex mutex;
  FrontApp::Provider provider;
  FrontApp::NameProvider nameProvider;
};

Providers& providers() {
  static Providers shared;
  return shared;
}

FrontApp::Provider initialProvider() {
  return [] { return FrontApp::systemFrontmost(); };
}

FrontApp::NameProvider initialNameProvider() {
  return [](const std::string& bundleId) { return FrontApp::systemDisplayName(bundleId); };
}

// Readers copy the pointer under the lock and then read a map nobody changes any more.
struct MapSlot {
  std::mutex mutex;
  std::shared_ptr<const AppContext::Maps> maps = std::make_shared<const AppContext::Maps>();
};

MapSlot& mapSlot() {
  static MapSlot slot;
  return slot;
}

// Serialises the writers, so that replacing one map keeps the other one's latest value.
std::mutex& writerMutex() {
  static std::mutex mutex;
  return mutex;
}

void publish(std::shared_ptr<const AppContext::Maps> next) {
  MapSlot& slot = mapSlot();
  std::lock_guard lock(slot.mutex);
  slot.maps.swap(next);
  // The previous maps are released outside the lock, when `next` goes.
}

}  // namespace

std::string FrontApp::current() { return provider()(); }

FrontApp::Provider FrontApp::provider() {
  Providers& shared = providers();
  std::lock_guard lock(shared.mutex);
  return shared.provider ? shared.provider : initialProvider();
}

void FrontApp::setProvider(Provider provider) {
  Providers& shared = providers();
  std::lock_guard lock(shared.mutex);
  shared.provider = std::move(provider);
}

FrontApp::NameProvider FrontApp::nameProvider() {
  Providers& shared = providers();
  std::lock_guard lock(shared.mutex);
  return shared.nameProvider ? shared.nameProvider : initialNameProvider();
}

void FrontApp::setNameProvider(NameProvider provider) {
  Providers& shared = providers();
  std::lock_guard lock(shared.mutex);
  shared.nameProvider = std::move(provider);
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

std::shared_ptr<const AppContext::Maps> AppContext::maps() {
  MapSlot& slot = mapSlot();
  std::lock_guard lock(slot.mutex);
  return slot.maps;
}

AppOverrides AppContext::overrides() { return maps()->overrides; }
ToneOverrides AppContext::tones() { return maps()->tones; }

void AppContext::setOverrides(AppOverrides overrides) {
  std::lock_guard lock(writerMutex());
  publish(std::make_shared<const Maps>(Maps{std::move(overrides), maps()->tones}));
}

void AppContext::setTones(ToneOverrides tones) {
  std::lock_guard lock(writerMutex());
  publish(std::make_shared<const Maps>(Maps{maps()->overrides, std::move(tones)}));
}

void AppContext::setMaps(AppOverrides overrides, ToneOverrides tones) {
  std::lock_guard lock(writerMutex());
  publish(std::make_shared<const Maps>(Maps{std::move(overrides), std::move(tones)}));
}

void AppContext::applyTexts(std::optional<std::string_view> appContext,
                            std::optional<std::string_view> tone) {
  setMaps(parseOverrides(appContext.value_or(std::string_view())),
          parseTones(tone.value_or(std::string_view())));
}

AppOverrides AppContext::parseOverrides(std::string_view text) {
  return app_context::load_overrides(text).map;
}

ToneOverrides AppContext::parseTones(std::string_view text) {
  return tone::load_overrides(text).map;
}

}  // namespace quendrile::dictation
