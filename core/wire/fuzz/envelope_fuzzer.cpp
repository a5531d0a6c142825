// Reads arbitrary bytes as a store request. Every input either parses or fails with a JSON
// reader failure; a parsed request written back reads as the same request, and writing that
// again gives the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/names/names.h"
#include "core/wire/store_op.h"

namespace {

namespace wire = quendrile::wire;
namespace json = quendrile::json;
namespace names = quendrile::names;

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  wire::StoreOp op;
  try {
    op = wire::StoreOp::from_json(text);
  } catch (const json::Error& e) {
    check(wire::invalid_store_request(e).starts_with("invalid store request: "));
    check(!e.detail().empty());
    return 0;
  }
  check(names::find<wire::Op>(names::of(op.op)) == op.op);
  const std::string written = op.to_json();
  const wire::StoreOp again = wire::StoreOp::from_json(written);
  check(again.op == op.op);
  check(again.request.index() == op.request.index());
  check(again.to_json() == written);
  return 0;
}
