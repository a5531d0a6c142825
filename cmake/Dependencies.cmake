# Third-party dependencies: Debian packages found through CMake and pkg-config,
# and the two npm registry packages that scripts/setup unpacks into third_party/.

find_package(Threads REQUIRED)
find_package(SQLite3 3.37 REQUIRED)
find_package(ICU 72 REQUIRED COMPONENTS uc i18n)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(GTest REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBPULSE REQUIRED IMPORTED_TARGET libpulse)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswresample libavutil)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xi xtst xfixes)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
pkg_check_modules(ATSPI REQUIRED IMPORTED_TARGET atspi-2 gobject-2.0)
# WebRTC's audio processing: the echo canceller of meeting capture and the voice detection of
# the Qwen speech check. The library exports a `main` of its own: programs linking it name
# their own main first (quendrile_test and quendrile_benchmark put GoogleTest's and Google
# Benchmark's first).
pkg_check_modules(WEBRTC_AUDIO_PROCESSING REQUIRED IMPORTED_TARGET webrtc-audio-processing)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network WebSockets Test DBus)
find_package(QCoro6 0.8 REQUIRED COMPONENTS Core Network)
find_package(Qt6Keychain REQUIRED)

if(QUENDRILE_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()

set(QUENDRILE_THIRD_PARTY "${PROJECT_SOURCE_DIR}/third_party")
foreach(tree whisper.cpp sherpa-onnx)
  if(NOT EXISTS "${QUENDRILE_THIRD_PARTY}/${tree}/.stamp")
    message(FATAL_ERROR "third_party/${tree} is missing: run scripts/setup first.")
  endif()
endforeach()

# whisper.cpp and ggml: built once per build tree as a subproject, CPU backend only, never
# with our warning or sanitizer flags. They are optimised even in Debug trees so that
# recognition tests run at a usable speed. ggml's CPU backend is a set of modules, one per
# instruction-set level from plain x86-64 to AVX-512 with VNNI and BF16 (with
# QUENDRILE_GGML_CPU_VARIANTS OFF, one module built for this processor); the application loads
# the best one the processor runs (speech_backend.h), from the folder that holds the libraries:
# <build tree>/bin (whisper.cpp puts them there), or lib/quendrile of an installed prefix.
block(SCOPE_FOR VARIABLES)
  set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
  set(BUILD_SHARED_LIBS ON)
  set(WHISPER_BUILD_EXAMPLES OFF CACHE BOOL "" FORCE)
  set(WHISPER_BUILD_TESTS OFF CACHE BOOL "" FORCE)
  set(WHISPER_BUILD_SERVER OFF CACHE BOOL "" FORCE)
  set(WHISPER_CURL OFF CACHE BOOL "" FORCE)
  set(WHISPER_SDL2 OFF CACHE BOOL "" FORCE)
  set(GGML_NATIVE OFF CACHE BOOL "" FORCE)
  if(QUENDRILE_GGML_CPU_VARIANTS)
    set(GGML_CPU_ALL_VARIANTS ON CACHE BOOL "" FORCE)
  else()
    # One module with the instruction sets the compiler finds on this processor (ggml's own
    # GGML_NATIVE cannot be combined with loadable backends).
    set(GGML_CPU_ALL_VARIANTS OFF CACHE BOOL "" FORCE)
    execute_process(COMMAND "${CMAKE_C_COMPILER}" -march=native -dM -E -x c /dev/null
                    OUTPUT_VARIABLE native_macros ERROR_QUIET)
    foreach(pair SSE42:SSE4_2 AVX:AVX AVX2:AVX2 FMA:FMA F16C:F16C BMI2:BMI2 AVX512:AVX512F
                 AVX512_VBMI:AVX512VBMI AVX512_VNNI:AVX512VNNI AVX512_BF16:AVX512BF16
                 AVX_VNNI:AVXVNNI AMX_TILE:AMX_TILE AMX_INT8:AMX_INT8)
      string(REPLACE ":" ";" pair "${pair}")
      list(GET pair 0 option)
      list(GET pair 1 macro)
      string(FIND "${native_macros}" "#define __${macro}__ 1" at)
      if(at EQUAL -1)
        set(GGML_${option} OFF CACHE BOOL "" FORCE)
      else()
        set(GGML_${option} ON CACHE BOOL "" FORCE)
      endif()
    endforeach()
  endif()
  set(GGML_BACKEND_DL ON CACHE BOOL "" FORCE)
  set(GGML_OPENMP OFF CACHE BOOL "" FORCE)
  set(GGML_CCACHE OFF CACHE BOOL "" FORCE)
  set(CMAKE_C_FLAGS_DEBUG "-O2 -g0")
  set(CMAKE_CXX_FLAGS_DEBUG "-O2 -g0")
  add_subdirectory("${QUENDRILE_THIRD_PARTY}/whisper.cpp" "${CMAKE_BINARY_DIR}/_deps/whisper" EXCLUDE_FROM_ALL SYSTEM)
endblock()

# The libraries and the CPU backend modules go beside our own in lib/quendrile.
get_directory_property(quendrile_ggml_targets
  DIRECTORY "${QUENDRILE_THIRD_PARTY}/whisper.cpp/ggml/src" BUILDSYSTEM_TARGETS)
list(FILTER quendrile_ggml_targets INCLUDE REGEX "^ggml-cpu")
set(QUENDRILE_GGML_CPU_MODULES "")
foreach(target IN LISTS quendrile_ggml_targets)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "MODULE_LIBRARY" OR type STREQUAL "SHARED_LIBRARY")
    list(APPEND QUENDRILE_GGML_CPU_MODULES ${target})
  endif()
endforeach()
set_target_properties(whisper ggml PROPERTIES PUBLIC_HEADER "")
install(TARGETS whisper ggml ggml-base LIBRARY DESTINATION lib/quendrile NAMELINK_SKIP)
install(TARGETS ${QUENDRILE_GGML_CPU_MODULES} LIBRARY DESTINATION lib/quendrile)
# The device interface of ggml's backends, for the stop test of speech_backend.cpp.
set(QUENDRILE_GGML_INTERNAL_INCLUDE "${QUENDRILE_THIRD_PARTY}/whisper.cpp/ggml/src")

# sherpa-onnx and onnxruntime: prebuilt shared libraries from the registry package.
set(QUENDRILE_SHERPA_LIB_DIR "${QUENDRILE_THIRD_PARTY}/sherpa-onnx")
find_library(QUENDRILE_SHERPA_C_API sherpa-onnx-c-api PATHS "${QUENDRILE_SHERPA_LIB_DIR}" NO_DEFAULT_PATH REQUIRED)
add_library(quendrile_sherpa_onnx SHARED IMPORTED GLOBAL)
set_target_properties(quendrile_sherpa_onnx PROPERTIES
  IMPORTED_LOCATION "${QUENDRILE_SHERPA_C_API}"
  IMPORTED_NO_SONAME ON)
add_library(quendrile::sherpa_onnx ALIAS quendrile_sherpa_onnx)
