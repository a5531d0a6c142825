/* A C caller of the JSON exports, as the native shell and the interface call them. */
#ifndef QUENDRILE_FFI_TESTS_C_CALLER_H
#define QUENDRILE_FFI_TESTS_C_CALLER_H

#include "core/ffi/quendrile.h"

#ifdef __cplusplus
extern "C" {
#endif

enum CTool {
  C_TOOL_CLEAN = 0,
  C_TOOL_CLASSIFY = 1,
  C_TOOL_EXPAND = 2,
  C_TOOL_SETTINGS_LOAD = 3,
  C_TOOL_HOTKEY_CHECK = 4,
  C_TOOL_ONBOARDING_PLAN = 5,
  C_TOOL_ERROR_INFO = 6
};

/* One call: `ok` tells whether the export answered; `text` is a copy (malloc) of the
 * answer or of the last error (NULL when the slot was empty), made right after the call. */
typedef struct {
  int ok;
  char* text;
} CCallResult;

CCallResult c_call(enum CTool tool, const char* request);
void c_result_free(CCallResult* result);

/* The store exports: one request's answer is copied and released once with
 * quendrile_string_free; a failure text is copied from the last error right after the call. */
QuendrileStore* c_store_open(const char* path);
CCallResult c_store_exec(QuendrileStore* store, const char* request);
void c_store_close(QuendrileStore* store);

/* A copy (malloc) of the calling thread's last error, or NULL. */
char* c_last_error_copy(void);
const char* c_version(void);
/* Releases NULL through the library; returns 1 when it came back. */
int c_free_null(void);

#ifdef __cplusplus
}
#endif

#endif
