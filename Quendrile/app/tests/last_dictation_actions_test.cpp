#include "Quendrile/app/tests/bridge_fixture.h"
