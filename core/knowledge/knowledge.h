// Knowledge data model: scopes, classifications and patches, entities and custom fields,
// filters, cursors and saved views, their JSON forms and the store's pure checks.
#pragma once

#include "core/knowledge/checks.h"
#include "core/knowledge/classification.h"
#include "core/knowledge/entity.h"
#include "core/knowledge/filter.h"
#include "core/knowledge/scope.h"
