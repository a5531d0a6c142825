// The interface's table of the core's exported C functions, found by name in the running
// process (or in a library opened by path), with every returned text released exactly once.
#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

// The opaque store handle of quendrile_store_open; the interface never looks inside it.
struct QuendrileStore;

namespace quendrile::native {

// The loader could not open the library, a function is not exported, or the core answered
// bytes that are not UTF-8. Not a CoreException: callers turn it into their own texts.
class BindingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class QuendrileBindings {
 public:
  // Without a path the functions are looked up among the running process's own symbols;
  // with one, that library is opened first (BindingsError at once when it cannot be). A
  // missing function throws BindingsError only when it is first used.
  static QuendrileBindings open(const std::optional<QString>& libraryPath = std::nullopt);

  QuendrileBindings(QuendrileBindings&&) noexcept = default;
  QuendrileBindings& operator=(QuendrileBindings&&) noexcept = default;
  QuendrileBindings(const QuendrileBindings&) = delete;
  QuendrileBindings& operator=(const QuendrileBindings&) = delete;
  ~QuendrileBindings();

  // The JSON functions: the answer text, or nullopt when the core answered NULL (read
  // lastError() next, on this thread).
  std::optional<QString> hotkeyCheck(const QString& request);
  std::optional<QString> onboardingPlan(const QString& request);
  std::optional<QString> settingsLoad(const QString& request);
  std::optional<QString> errorInfo(const QString& request);

  // The store functions, used only by the store worker's thread.
  QuendrileStore* storeOpen(const QString& databasePath);
  std::optional<QString> storeExec(QuendrileStore* store, const QString& request);
  void storeClose(QuendrileStore* store);

  // The calling thread's last failure text, copied; the core keeps its own text.
  std::optional<QString> lastError();

 private:
  using JsonFunction = char* (*)(const char*);
  using FreeFunction = void (*)(char*);
  using LastErrorFunction = const char* (*)();
  using StoreOpenFunction = QuendrileStore* (*)(const char*);
  using StoreExecFunction = char* (*)(QuendrileStore*, const char*);
  using StoreCloseFunction = void (*)(QuendrileStore*);

  // One function, looked up by its C name on first use and kept.
  template <class Function>
  struct Lazy {
    const char* name;
    Function function = nullptr;
  };

  explicit QuendrileBindings(std::shared_ptr<void> library);

  template <class Function>
  Function bind(Lazy<Function>& slot);
  std::optional<QString> callJson(Lazy<JsonFunction>& slot, const QString& request);
  // Reads and releases one returned text (nullptr gives nullopt).
  std::optional<QString> takeAnswer(char* answer, FreeFunction release);

  std::shared_ptr<void> library_;  // null: the running process's own symbols
  Lazy<FreeFunction> free_{"quendrile_string_free"};
  Lazy<LastErrorFunction> lastError_{"quendrile_last_error"};
  Lazy<JsonFunction> onboardingPlan_{"quendrile_onboarding_plan"};
  Lazy<JsonFunction> errorInfo_{"quendrile_error_info"};
  Lazy<JsonFunction> settingsLoad_{"quendrile_settings_load"};
  Lazy<JsonFunction> hotkeyCheck_{"quendrile_hotkey_check"};
  Lazy<StoreOpenFunction> storeOpen_{"quendrile_store_open"};
  Lazy<StoreCloseFunction> storeClose_{"quendrile_store_close"};
  Lazy<StoreExecFunction> storeExec_{"quendrile_store_exec"};
};

}  // namespace quendrile::native
