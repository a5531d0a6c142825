// TEMPORARY: the note, knowledge and on-device recording families are built on another
// branch; until it is merged their operations are refused. Delete this file when merging it.
#include "core/store_bridge/operations.h"

namespace quendrile::store_bridge {

Answer run_note_op(storage::Store&, const wire::StoreOp& op) { refuse_unavailable(op.op); }
Answer run_knowledge_op(storage::Store&, const wire::StoreOp& op) { refuse_unavailable(op.op); }
Answer run_recording_op(storage::Store&, const wire::StoreOp& op) { refuse_unavailable(op.op); }

}  // namespace quendrile::store_bridge
