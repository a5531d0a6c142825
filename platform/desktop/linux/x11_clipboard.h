// The X11 CLIPBOARD as text insertion's pasteboard, served from a connection and thread of its
// own, so a paste that the focused application asks for while the caller waits still gets its
// data. Every change of owner (ours or another client's, seen through XFixes) raises the
// change count. A snapshot keeps every target of the owner's content that comes as 8-bit data,
// whole or in increments (INCR, up to 64 MiB). Our own content larger than one plain request is
// handed over in increments to any requestor.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/desktop/pasteboard.h"
#include "platform/log/log_sink.h"

namespace quendrile::platform {

class X11Clipboard final : public Pasteboard {
 public:
  struct Options {
    std::string display;  // empty: $DISPLAY
    // How long another application may take to hand over one format.
    std::chrono::milliseconds conversionTimeout{500};
    LogSink log;  // empty: standard error
  };

  explicit X11Clipboard(Options options);
  ~X11Clipboard() override;

  // Whether the connection is up; when not, every write is refused and why() says why.
  bool ready() const;
  const std::string& why() const;

  std::int64_t changeCount() override;
  // Offers the text as UTF8_STRING, TEXT and text/plain;charset=utf-8 (and STRING and
  // text/plain when it is ASCII).
  bool setString(const std::string& text) override;
  PasteboardSnapshot snapshot() override;
  void clear() override;
  bool write(const PasteboardSnapshot& items) override;

  static constexpr const char* kThreadName = "Quendrile.Clipboard";

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quendrile::platform
