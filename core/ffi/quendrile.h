/* C interface of the core: JSON-in, JSON-out text tools (clean-up, spoken-command
 * classification, snippet expansion), settings load, hotkey check, readiness plan and error
 * texts, the local store's handle and requests, with the per-thread last error. */
#ifndef QUENDRILE_FFI_QUENDRILE_H
#define QUENDRILE_FFI_QUENDRILE_H

#if defined(__GNUC__)
#define QUENDRILE_EXPORT __attribute__((visibility("default")))
#else
#define QUENDRILE_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Each JSON export takes one NUL-terminated UTF-8 JSON request and returns a newly
 * allocated NUL-terminated JSON answer that the caller releases with
 * quendrile_string_free, or NULL on failure with the reason in quendrile_last_error().
 * A successful call clears the calling thread's last error. The three text tools take
 * requests of at most 1,048,576 bytes, as the other JSON exports do. */
QUENDRILE_EXPORT char* quendrile_clean(const char* request_json);
QUENDRILE_EXPORT char* quendrile_classify_command(const char* request_json);
QUENDRILE_EXPORT char* quendrile_expand_snippet(const char* request_json);

/* The four functions of the interface take requests of at most 1,048,576 bytes and touch no
 * shared state. Settings load: {"platform", "kv"} to {"settings", "reverted", "normalized_kv"}.
 * Hotkey check: {"platform", "hotkey"} to {"valid", "normalized" | "reason", "reason_code"}.
 * Readiness plan: the plan request to the plan with every interface text.
 * Error texts: {"platform", "code", "locale"} to the code's localized copy. */
QUENDRILE_EXPORT char* quendrile_settings_load(const char* request_json);
QUENDRILE_EXPORT char* quendrile_hotkey_check(const char* request_json);
QUENDRILE_EXPORT char* quendrile_onboarding_plan(const char* request_json);
QUENDRILE_EXPORT char* quendrile_error_info(const char* request_json);

/* The local store, reached through an opaque handle. */
typedef struct QuendrileStore QuendrileStore;

/* Opens (creating it and its missing parent folders) and migrates the database file at the
 * UTF-8 `path` (an empty path is refused). Returns a new handle, or NULL with the reason in
 * quendrile_last_error(). */
QUENDRILE_EXPORT QuendrileStore* quendrile_store_open(const char* path);

/* Runs one JSON store request (at most 1,048,576 bytes) on the handle, one request at a time
 * per handle. Returns the JSON answer, released with quendrile_string_free, or NULL with the
 * failure text in quendrile_last_error(). After an internal fault the handle refuses every
 * further request; close it and open the database again. */
QUENDRILE_EXPORT char* quendrile_store_exec(QuendrileStore* store, const char* request_json);

/* Releases the handle and closes its database; NULL is ignored. Never touches the last error.
 * No request may be running on the handle, and it must not be used afterwards. */
QUENDRILE_EXPORT void quendrile_store_close(QuendrileStore* store);

/* The constant version text; never NULL, never released. */
QUENDRILE_EXPORT const char* quendrile_version(void);

/* The calling thread's last failure message, or NULL when the last call succeeded. Owned
 * by the library and valid until the thread's next call into a JSON export; never
 * released by the caller. */
QUENDRILE_EXPORT const char* quendrile_last_error(void);

/* Releases a text returned by a JSON export; NULL is ignored. */
QUENDRILE_EXPORT void quendrile_string_free(char* text);

#ifdef __cplusplus
}
#endif

#endif /* QUENDRILE_FFI_QUENDRILE_H */
