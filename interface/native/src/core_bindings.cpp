/*
 * Calls the core's C functions through the dynamic loader. Each function is looked up by name on
 * first use and cached in its slot. Requests go out as temporary NUL-terminated UTF-8 buffers, and
 * JSON answers come back as C strings that are decoded and then released with the core's own free
 * function.
 */
#include "interface/native/core_bindings.h"

#include <dlfcn.h>

#include <QByteArray>
#include <QStringDecoder>
#include <cstdlib>
#include <cstring>
#include <new>

namespace quendrile::native {
namespace {

struct FreeWithMalloc {
  void operator()(char* buffer) const { std::free(buffer); }
};
using NativeBuffer = std::unique_ptr<char, FreeWithMalloc>;

// The text as NUL-terminated UTF-8 in a buffer of the C allocator, released by its owner.
NativeBuffer nativeCopy(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  // The extra byte holds the terminator and also keeps the size above zero for an empty text: ""
  // allocates 1 byte, "abc" allocates 4.
  NativeBuffer buffer(static_cast<char*>(std::malloc(static_cast<std::size_t>(utf8.size()) + 1)));
  if (!buffer) throw std::bad_alloc();
  std::memcpy(buffer.get(), utf8.constData(), static_cast<std::size_t>(utf8.size()));
  buffer.get()[utf8.size()] = '\0';
  return buffer;
}

std::string loaderMessage() {
  // dlerror() also clears the pending error, so the message has to be copied on this one read.
  const char* message = dlerror();
  return message != nullptr ? std::string(message) : std::string("unknown loader error");
}

}  // namespace

QuendrileBindings QuendrileBindings::open(const std::optional<QString>& libraryPath) {
  // With no path the handle stays null, and bind() then searches the symbols already loaded into
  // the process.
  if (!libraryPath) return QuendrileBindings(nullptr);
  const QByteArray path = libraryPath->toUtf8();
  // RTLD_NOW makes unresolved symbols fail here and not in a later call; RTLD_LOCAL keeps the
  // library's symbols out of the global scope, so lookups need the handle.
  void* handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) throw BindingsError(loaderMessage());
  // The library is closed when the last shared owner goes. Function pointers cached from it must
  // not be called after that.
  return QuendrileBindings(std::shared_ptr<void>(handle, [](void* h) { dlclose(h); }));
}

QuendrileBindings::QuendrileBindings(std::shared_ptr<void> library)
    : library_(std::move(library)) {}

QuendrileBindings::~QuendrileBindings() = default;

template <class Function>
Function QuendrileBindings::bind(Lazy<Function>& slot) {
  if (slot.function != nullptr) return slot.function;
  // Drops any stale error, so that a message read after a failed dlsym belongs to this lookup.
  dlerror();
  void* symbol = dlsym(library_ ? library_.get() : RTLD_DEFAULT, slot.name);
  if (symbol == nullptr) {
    throw BindingsError(std::string("the function ") + slot.name +
                        " cannot be found: " + loaderMessage());
  }
  // Cached only after a successful lookup, so a failed one is tried again on the next call.
  slot.function = reinterpret_cast<Function>(symbol);
  return slot.function;
}

std::optional<QString> QuendrileBindings::takeAnswer(char* answer, FreeFunction release) {
  if (answer == nullptr) return std::nullopt;
  // Released however the decoding ends.
  const std::unique_ptr<char, FreeFunction> owned(answer, release);
  // ConvertInitialBom keeps a leading byte order mark as a character; by default the decoder would
  // drop it.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
  QString text = decoder(QByteArrayView(answer, static_cast<qsizetype>(std::strlen(answer))));
  // Checked after the conversion to QString, since that conversion is what runs the decoder.
  if (decoder.hasError()) throw BindingsError("the core answered text that is not valid UTF-8");
  return text;
}

std::optional<QString> QuendrileBindings::callJson(Lazy<JsonFunction>& slot,
                                                   const QString& request) {
  const JsonFunction function = bind(slot);
  // Bound before the call so that an answer never arrives without its release.
  const FreeFunction release = bind(free_);
  // The buffer lives until the function has returned, so the request pointer is valid for the
  // whole call.
  const NativeBuffer buffer = nativeCopy(request);
  return takeAnswer(function(buffer.get()), release);
}

std::optional<QString> QuendrileBindings::hotkeyCheck(const QString& request) {
  return callJson(hotkeyCheck_, request);
}

std::optional<QString> QuendrileBindings::onboardingPlan(const QString& request) {
  return callJson(onboardingPlan_, request);
}

std::optional<QString> QuendrileBindings::settingsLoad(const QString& request) {
  return callJson(settingsLoad_, request);
}

std::optional<QString> QuendrileBindings::errorInfo(const QString& request) {
  return callJson(errorInfo_, request);
}

// Returns the core's raw handle with no owning wrapper; the caller passes it to storeExec() and
// finally to storeClose().
QuendrileStore* QuendrileBindings::storeOpen(const QString& databasePath) {
  const StoreOpenFunction function = bind(storeOpen_);
  const NativeBuffer buffer = nativeCopy(databasePath);
  return function(buffer.get());
}

std::optional<QString> QuendrileBindings::storeExec(QuendrileStore* store, const QString& request) {
  const StoreExecFunction function = bind(storeExec_);
  // As in callJson(), the release function is bound first: if that lookup throws, the request has
  // not been run.
  const FreeFunction release = bind(free_);
  const NativeBuffer buffer = nativeCopy(request);
  return takeAnswer(function(store, buffer.get()), release);
}

void QuendrileBindings::storeClose(QuendrileStore* store) { bind(storeClose_)(store); }

std::optional<QString> QuendrileBindings::lastError() {
  const char* text = bind(lastError_)();
  if (text == nullptr) return std::nullopt;
  // Copies the text and does not release the pointer, unlike the answers that pass through
  // takeAnswer().
  return QString::fromUtf8(text);
}

}  // namespace quendrile::native
