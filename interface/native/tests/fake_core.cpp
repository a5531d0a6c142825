/*
 * Exports C functions that tests load in place of the core's. A request or store open is logged in
 * one shared FakeCore, then answered from the test's script or passed to the same-named function
 * of the program. Scripted outcomes also set thread-local state that quendrile_last_error reads,
 * so an error must be read on the thread whose call failed. Texts go out through handOut, which
 * lets quendrile_string_free tell who has to free them.
 */
#include "interface/native/tests/fake_core.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

struct QuendrileStore;

namespace {

using quendrile::native::testing::FakeCall;
using quendrile::native::testing::FakeCore;
using quendrile::native::testing::FakeReply;

FakeCore& fake() {
  static FakeCore core;
  return core;
}

// The last error of a scripted call on this thread; nullopt: ask the real export.
thread_local bool t_scripted = false;
// Holds the text whose pointer quendrile_last_error gives out, so that pointer lasts until another
// scripted outcome on this thread changes it. It is read only while t_scripted is true; a
// forwarded call leaves the old value in place, unused.
thread_local std::optional<std::string> t_lastError;

template <class Function>
Function real(const char* name) {
  // The default lookup order starts with the main program, so its export is found ahead of the
  // function of the same name in this library. Function must match the real signature, as the cast
  // checks nothing.
  return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

char* copyText(const std::string& text) {
  // Allocated with malloc to pair with std::free in quendrile_string_free.
  auto* out = static_cast<char*>(std::malloc(text.size() + 1));
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return out;
}

// Scripted answer, or nullopt when the call goes to the real export.
std::optional<char*> scriptedAnswer(const FakeCall& call) {
  // Logged before the script runs, so a call shows in calls() even while its script is still
  // waiting.
  fake().record(call);
  std::optional<FakeReply> reply = fake().scripted(call);
  if (!reply) {
    t_scripted = false;
    return std::nullopt;
  }
  t_scripted = true;
  if (!reply->answer) {
    t_lastError = reply->lastError;
    // This is an optional that holds null, not nullopt: callers return the null as a failure
    // instead of forwarding the call.
    return nullptr;
  }
  t_lastError.reset();
  return fake().handOut(copyText(*reply->answer), false);
}

char* jsonCall(const char* function, const char* request) {
  if (auto answer = scriptedAnswer({function, request != nullptr ? request : ""})) return *answer;
  auto forward = real<char* (*)(const char*)>(function);
  if (forward == nullptr) {
    // Marked as scripted so that quendrile_last_error reports the text set here rather than asking
    // the program.
    t_scripted = true;
    t_lastError = std::string(function) + " is not exported by this program";
    return nullptr;
  }
  return fake().handOut(forward(request), true);
}

// Handles of scripted stores; real handles pass through unchanged.
char g_scriptedStore;
// Only the address counts: all scripted stores share this one handle, and nothing reads through
// it.
QuendrileStore* scriptedHandle() { return reinterpret_cast<QuendrileStore*>(&g_scriptedStore); }

}  // namespace

extern "C" {

__attribute__((visibility("default"))) FakeCore* fake_core_control() { return &fake(); }

__attribute__((visibility("default"))) void quendrile_string_free(char* text) {
  if (text == nullptr) return;
  // release() forgets the pointer as it looks it up, so a second free of the same text lands in
  // the default case and frees nothing.
  switch (fake().release(text)) {
    case 1:
      std::free(text);
      break;
    case 2:
      real<void (*)(char*)>("quendrile_string_free")(text);
      break;
    default:
      break;
  }
}

__attribute__((visibility("default"))) const char* quendrile_last_error() {
  const char* text = nullptr;
  if (t_scripted) {
    text = t_lastError ? t_lastError->c_str() : nullptr;
  } else {
    text = real<const char* (*)()>("quendrile_last_error")();
  }
  // Noted so that release() can count a caller who frees this pointer, which was lent and not
  // handed out.
  fake().noteLastError(text);
  return text;
}

__attribute__((visibility("default"))) char* quendrile_hotkey_check(const char* request) {
  return jsonCall("quendrile_hotkey_check", request);
}
__attribute__((visibility("default"))) char* quendrile_settings_load(const char* request) {
  return jsonCall("quendrile_settings_load", request);
}
__attribute__((visibility("default"))) char* quendrile_onboarding_plan(const char* request) {
  return jsonCall("quendrile_onboarding_plan", request);
}
__attribute__((visibility("default"))) char* quendrile_error_info(const char* request) {
  return jsonCall("quendrile_error_info", request);
}

__attribute__((visibility("default"))) QuendrileStore* quendrile_store_open(const char* path) {
  const FakeCall call{"quendrile_store_open", path != nullptr ? path : ""};
  fake().record(call);
  if (std::optional<FakeReply> reply = fake().scripted(call)) {
    // An answer means the store opened; no text is handed out.
    t_scripted = true;
    t_lastError = reply->answer ? std::nullopt : reply->lastError;
    return reply->answer ? scriptedHandle() : nullptr;
  }
  // Cleared before forwarding, so an error of the real open is fetched from the program.
  t_scripted = false;
  auto forward = real<QuendrileStore* (*)(const char*)>("quendrile_store_open");
  if (forward == nullptr) {
    t_scripted = true;
    t_lastError = "quendrile_store_open is not exported by this program";
    return nullptr;
  }
  return forward(path);
}

__attribute__((visibility("default"))) char* quendrile_store_exec(QuendrileStore* store,
                                                                  const char* request) {
  if (store != scriptedHandle()) {
    // A real store answers every request the script leaves alone; a scripted reply (a staged
    // refusal) answers in its place.
    if (auto answer = scriptedAnswer({"quendrile_store_exec", request != nullptr ? request : ""})) {
      return *answer;
    }
    auto forward = real<char* (*)(QuendrileStore*, const char*)>("quendrile_store_exec");
    return fake().handOut(forward(store, request), true);
  }
  if (auto answer = scriptedAnswer({"quendrile_store_exec", request != nullptr ? request : ""})) {
    return *answer;
  }
  // A scripted store has no real store to forward to. scriptedAnswer has just cleared t_scripted,
  // so it is set again for the error below to be seen.
  t_scripted = true;
  t_lastError = "a scripted store needs a script";
  return nullptr;
}

__attribute__((visibility("default"))) void quendrile_store_close(QuendrileStore* store) {
  // Closing is logged for null and scripted handles too, though just a real handle is passed on.
  fake().record({"quendrile_store_close", ""});
  if (store == scriptedHandle() || store == nullptr) return;
  real<void (*)(QuendrileStore*)>("quendrile_store_close")(store);
}

}  // extern "C"
