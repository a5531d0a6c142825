// The one store call the knowledge board needs: send a knowledge request, answer its map. The
// store facade implements it (as part of StoreApi); tests hold its answers back.
#pragma once

#include <qcoro/qcorotask.h>

#include "interface/native/store_request.h"
#include "platform/channel/value.h"

namespace quendrile::native {

class KnowledgeStore {
 public:
  virtual ~KnowledgeStore() = default;
  // Sends `request` (its "op" starts "knowledge_", it carries its "scope") unchanged and
  // answers the store's object; store and worker failures reach the caller as CoreException.
  virtual QCoro::Task<channel::Value::Map> knowledge(StoreRequest request) = 0;
};

}  // namespace quendrile::native
