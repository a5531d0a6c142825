# Helpers that give every target of ours the same flags. Third-party code never
# gets these: only targets made through the functions below.
#
#   quendrile_library(<name> SOURCES ... [DEPS ...])      static library quendrile_<name>
#   quendrile_executable(<name> SOURCES ... [DEPS ...])   program <name>
#   quendrile_test(<name> SOURCES ... [DEPS ...] [LABELS ...] [ENV VAR=value ...] [TIMEOUT s])
#                                                         GoogleTest program <name>_tests, CTest test <name>
#   quendrile_benchmark(<name> SOURCES ... [DEPS ...])    Google Benchmark program (QUENDRILE_BENCHMARKS)
#   quendrile_fuzzer(<name> SOURCES ... [DEPS ...] [SECONDS n])
#                                                         libFuzzer program (QUENDRILE_FUZZ), CTest label "fuzz"
#
# Includes are written from the project root: #include "core/json/value.h".
#
#   quendrile_add_subdirectories()   adds every immediate subfolder that has a CMakeLists.txt,
#                                    so a new module needs no edit outside its own folder.

set(QUENDRILE_WARNINGS -Wall -Wextra -Wpedantic)
if(QUENDRILE_WERROR)
  list(APPEND QUENDRILE_WARNINGS -Werror)
endif()

set(QUENDRILE_SANITIZER_FLAGS "")
if(QUENDRILE_SANITIZE)
  set(QUENDRILE_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
elseif(QUENDRILE_TSAN)
  set(QUENDRILE_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
endif()

function(quendrile_apply_flags target)
  target_compile_options(${target} PRIVATE ${QUENDRILE_WARNINGS} ${QUENDRILE_SANITIZER_FLAGS})
  target_link_options(${target} PRIVATE ${QUENDRILE_SANITIZER_FLAGS})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
endfunction()

function(quendrile_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(quendrile_${name} STATIC ${ARG_SOURCES})
  quendrile_apply_flags(quendrile_${name})
  # Sanitizer runtimes must reach whatever links this library.
  target_link_options(quendrile_${name} INTERFACE ${QUENDRILE_SANITIZER_FLAGS})
  target_link_libraries(quendrile_${name} PUBLIC ${ARG_DEPS})
endfunction()

function(quendrile_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  quendrile_apply_flags(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()

function(quendrile_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS;ENV" ${ARGN})
  add_executable(${name}_tests ${ARG_SOURCES})
  quendrile_apply_flags(${name}_tests)
  target_link_libraries(${name}_tests PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main Threads::Threads)
  add_test(NAME ${name} COMMAND ${name}_tests --gtest_brief=1)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    LABELS "${ARG_LABELS}"
    ENVIRONMENT "QUENDRILE_SOURCE_DIR=${PROJECT_SOURCE_DIR};QUENDRILE_BINARY_DIR=${PROJECT_BINARY_DIR};LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizers/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1;${ARG_ENV}")
endfunction()

function(quendrile_benchmark name)
  if(NOT QUENDRILE_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  quendrile_apply_flags(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark_main)
  set_property(GLOBAL APPEND PROPERTY QUENDRILE_BENCHMARK_TARGETS ${name})
endfunction()

function(quendrile_fuzzer name)
  if(NOT QUENDRILE_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "SECONDS" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SECONDS)
    set(ARG_SECONDS 60)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  quendrile_apply_flags(${name})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  add_test(NAME ${name} COMMAND ${name} -max_total_time=${ARG_SECONDS} -print_final_stats=1)
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 900)
endfunction()

function(quendrile_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${child}" AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt")
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
