#include "platform/services/text_insertion.h"

namespace quendrile::platform {

std::string_view outcomeWord(const InsertionOutcome& outcome) {
  switch (outcome.kind) {
    case InsertionOutcome::Kind::inserted:
      return "inserted";
    case InsertionOutcome::Kind::pasted:
      return "pasted";
    case InsertionOutcome::Kind::copied:
      return "copied";
    case InsertionOutcome::Kind::failed:
      return "failed";
  }
  return "failed";
}

}  // namespace quendrile::platform
