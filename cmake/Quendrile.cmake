# Helpers that give every target of ours the same flags. Third-party code never
# gets these: only targets made through the functions below.
#
#   quendrile_library(<name> SOURCES ... [DEPS ...])      static library quendrile_<name>
#   quendrile_executable(<name> SOURCES ... [DEPS ...])   program <name>
#   quendrile_test(<name> SOURCES ... [DEPS ...] [LABELS ...] [ENV VAR=value ...] [TIMEOUT s])
#                                                         GoogleTest program <name>_tests, CTest test <name>
#   quendrile_benchmark(<name> SOURCES ... [DEPS ...])    Google Benchmark program (QUENDRILE_BENCHMARKS)
#   quendrile_fuzzer(<name> SOURCES ... CORPUS <dir> [DICT <file>] [DEPS ...] [SECONDS n])
#                                                         libFuzzer program (QUENDRILE_FUZZ), CTest label "fuzz"
#   quendrile_fuzz_coverage_check()                       CTest test fuzz_coverage (QUENDRILE_FUZZ), called
#                                                         once after every library is declared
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
# In the fuzz build all of our code, libraries included, carries libFuzzer's coverage
# instrumentation; only the fuzzer programs link libFuzzer itself.
if(QUENDRILE_FUZZ)
  list(APPEND QUENDRILE_SANITIZER_FLAGS -fsanitize=fuzzer-no-link)
endif()

function(quendrile_apply_flags target)
  target_compile_options(${target} PRIVATE ${QUENDRILE_WARNINGS} ${QUENDRILE_SANITIZER_FLAGS})
  target_link_options(${target} PRIVATE ${QUENDRILE_SANITIZER_FLAGS})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
endfunction()

function(quendrile_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(quendrile_${name} ${QUENDRILE_LIBRARY_TYPE} ${ARG_SOURCES})
  if(QUENDRILE_LIBRARY_TYPE STREQUAL "SHARED")
    # No <target>_EXPORTS macro: the compile commands stay those of the static form.
    set_target_properties(quendrile_${name} PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/lib"
      DEFINE_SYMBOL "")
    install(TARGETS quendrile_${name} LIBRARY DESTINATION lib/quendrile)
  endif()
  quendrile_apply_flags(quendrile_${name})
  # Sanitizer runtimes must reach whatever links this library.
  target_link_options(quendrile_${name} INTERFACE ${QUENDRILE_SANITIZER_FLAGS})
  target_link_libraries(quendrile_${name} PUBLIC ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY QUENDRILE_LIBRARY_TARGETS quendrile_${name})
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
  # GoogleTest's main comes first: a shared library among the dependencies may export a `main`
  # of its own (WebRTC audio processing does), and the first definition the linker meets wins.
  target_link_libraries(${name}_tests PRIVATE GTest::gtest_main ${ARG_DEPS} GTest::gmock Threads::Threads)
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
  # Google Benchmark's main first, as for the tests.
  target_link_libraries(${name} PRIVATE benchmark::benchmark_main ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY QUENDRILE_BENCHMARK_TARGETS ${name})
endfunction()

# The CTest test <name> runs the program for its time budget on a working corpus in the build
# tree, <build dir>/fuzz-work/<name>/corpus, which the test <name>_seeds fills from the CORPUS
# folder first (libFuzzer adds what it finds to that folder, so the seeds in the source tree
# stay as they are). A crash, leak or timeout fails the test and leaves the input that caused
# it in <build dir>/fuzz-work/<name>/.
function(quendrile_fuzzer name)
  if(NOT QUENDRILE_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "SECONDS;CORPUS;DICT" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SECONDS)
    set(ARG_SECONDS 60)
  endif()
  if(NOT ARG_CORPUS)
    message(FATAL_ERROR "quendrile_fuzzer(${name}): give the folder of seed inputs as CORPUS")
  endif()
  cmake_path(ABSOLUTE_PATH ARG_CORPUS BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT IS_DIRECTORY "${ARG_CORPUS}")
    message(FATAL_ERROR "quendrile_fuzzer(${name}): no corpus folder ${ARG_CORPUS}")
  endif()
  set(dict_option "")
  if(ARG_DICT)
    cmake_path(ABSOLUTE_PATH ARG_DICT BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
    set(dict_option "-dict=${ARG_DICT}")
  endif()

  add_executable(${name} ${ARG_SOURCES})
  quendrile_apply_flags(${name})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})

  set(work "${CMAKE_CURRENT_BINARY_DIR}/fuzz-work/${name}")
  add_test(NAME ${name}_seeds
    COMMAND "${CMAKE_COMMAND}" -E copy_directory "${ARG_CORPUS}" "${work}/corpus")
  set_tests_properties(${name}_seeds PROPERTIES LABELS fuzz FIXTURES_SETUP ${name}_corpus)
  add_test(NAME ${name}
    COMMAND ${name} -max_total_time=${ARG_SECONDS} -print_final_stats=1
            "-artifact_prefix=${work}/" ${dict_option} "${work}/corpus")
  set_tests_properties(${name} PROPERTIES
    LABELS fuzz
    TIMEOUT 900
    FIXTURES_REQUIRED ${name}_corpus
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizers/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()

# Fails when a library of ours in the fuzz build carries no coverage instrumentation, since
# the fuzzers would then search its code blind.
function(quendrile_fuzz_coverage_check)
  if(NOT QUENDRILE_FUZZ)
    return()
  endif()
  get_property(libraries GLOBAL PROPERTY QUENDRILE_LIBRARY_TARGETS)
  set(files "")
  foreach(library IN LISTS libraries)
    list(APPEND files "$<TARGET_FILE:${library}>")
  endforeach()
  list(JOIN files "\n" list_text)
  file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/fuzz_coverage_libraries.txt" CONTENT "${list_text}\n")
  add_test(NAME fuzz_coverage
    COMMAND "${CMAKE_COMMAND}" "-DNM=${CMAKE_NM}"
            "-DLIBRARY_LIST=${PROJECT_BINARY_DIR}/fuzz_coverage_libraries.txt"
            -P "${PROJECT_SOURCE_DIR}/cmake/check_fuzz_coverage.cmake")
  set_tests_properties(fuzz_coverage PROPERTIES LABELS fuzz)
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
