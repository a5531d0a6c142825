# Checks that every object with code in the listed static libraries carries libFuzzer's
# coverage instrumentation (references to __sanitizer_cov_* or __sancov_* symbols).
#
#   cmake -DNM=<nm> -DLIBRARY_LIST=<file with one library path a line> -P check_fuzz_coverage.cmake
#
# Exits with an error naming each library or object without it.
cmake_minimum_required(VERSION 3.25)

if(NOT NM OR NOT LIBRARY_LIST)
  message(FATAL_ERROR "usage: cmake -DNM=<nm> -DLIBRARY_LIST=<file> -P check_fuzz_coverage.cmake")
endif()
file(STRINGS "${LIBRARY_LIST}" libraries)
if(NOT libraries)
  message(FATAL_ERROR "no libraries listed in ${LIBRARY_LIST}")
endif()

set(failures "")
set(checked 0)
foreach(library IN LISTS libraries)
  if(NOT EXISTS "${library}")
    list(APPEND failures "${library}: not built")
    continue()
  endif()
  execute_process(COMMAND "${NM}" --print-file-name "${library}"
    OUTPUT_VARIABLE symbols RESULT_VARIABLE status ERROR_VARIABLE nm_errors)
  if(NOT status EQUAL 0)
    list(APPEND failures "${library}: ${NM} failed: ${nm_errors}")
    continue()
  endif()
  # Lines read "<library>:<object>: <address> <type> <name>"; keep "<object>: ...".
  string(REPLACE "${library}:" "" symbols "${symbols}")
  string(REPLACE ";" "," symbols "\n${symbols}")
  string(REGEX REPLACE "\n[^:\n]+: +[0-9a-f]* *[A-Za-z] (asan|sancov)\\.module_[^\n]*" "" symbols "${symbols}")
  string(REGEX MATCHALL "\n[^:\n]+: +[0-9a-f]+ [TtWw] " with_code "${symbols}")
  string(REGEX MATCHALL "\n[^:\n]+: +[0-9a-f]* *[A-Za-z] (__sanitizer_cov_|__sancov_)" instrumented "${symbols}")
  string(REGEX REPLACE "\n([^:\n]+):[^;]*" "\\1" with_code "${with_code}")
  string(REGEX REPLACE "\n([^:\n]+):[^;]*" "\\1" instrumented "${instrumented}")
  list(REMOVE_DUPLICATES with_code)
  if(NOT with_code)
    list(APPEND failures "${library}: no code found")
    continue()
  endif()
  foreach(object IN LISTS with_code)
    if(NOT object IN_LIST instrumented)
      list(APPEND failures "${library}: ${object} has no coverage instrumentation")
    endif()
  endforeach()
  math(EXPR checked "${checked} + 1")
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "Libraries built without coverage instrumentation:\n  ${text}")
endif()
message(STATUS "${checked} libraries carry coverage instrumentation in every object")
