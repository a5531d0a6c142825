/*
 * Plain C wrappers around the exports that hand the tests results they own. c_call picks the
 * export, and take_answer turns the returned pointer into a CCallResult: an answer is copied and
 * then released through the library, while NULL means failure and the last error is copied
 * instead.
 */
#include "core/ffi/tests/c_caller.h"

#include <stdlib.h>
#include <string.h>

#include "core/ffi/quendrile.h"

static char* copy_text(const char* text) {
  size_t length;
  char* out;
  if (text == NULL) return NULL;
  length = strlen(text);
  out = (char*)malloc(length + 1);
  if (out != NULL) memcpy(out, text, length + 1);
  return out;
}

static CCallResult take_answer(char* answer) {
  CCallResult result;
  if (answer == NULL) {
    result.ok = 0;
    /* Read before any other library call, since the next one could replace the slot's text. */
    result.text = copy_text(quendrile_last_error());
  } else {
    result.ok = 1;
    result.text = copy_text(answer);
    quendrile_string_free(answer);
  }
  return result;
}

CCallResult c_call(enum CTool tool, const char* request) {
  /* Stays NULL for a tool outside the enum, which then reads as a failure. */
  char* answer = NULL;
  switch (tool) {
    case C_TOOL_CLEAN:
      answer = quendrile_clean(request);
      break;
    case C_TOOL_CLASSIFY:
      answer = quendrile_classify_command(request);
      break;
    case C_TOOL_EXPAND:
      answer = quendrile_expand_snippet(request);
      break;
    case C_TOOL_SETTINGS_LOAD:
      answer = quendrile_settings_load(request);
      break;
    case C_TOOL_HOTKEY_CHECK:
      answer = quendrile_hotkey_check(request);
      break;
    case C_TOOL_ONBOARDING_PLAN:
      answer = quendrile_onboarding_plan(request);
      break;
    case C_TOOL_ERROR_INFO:
      answer = quendrile_error_info(request);
      break;
  }
  return take_answer(answer);
}

QuendrileStore* c_store_open(const char* path) { return quendrile_store_open(path); }

CCallResult c_store_exec(QuendrileStore* store, const char* request) {
  return take_answer(quendrile_store_exec(store, request));
}

void c_store_close(QuendrileStore* store) { quendrile_store_close(store); }

void c_result_free(CCallResult* result) {
  /* copy_text used malloc, so free is the match, not quendrile_string_free; the reset makes a
     second call harmless. */
  free(result->text);
  result->text = NULL;
}

char* c_last_error_copy(void) { return copy_text(quendrile_last_error()); }

const char* c_version(void) { return quendrile_version(); }

int c_free_null(void) {
  quendrile_string_free(NULL);
  return 1;
}
