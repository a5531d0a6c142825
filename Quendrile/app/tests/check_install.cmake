# Installs the build tree into a fresh prefix and checks the application's layout there:
#   cmake -DBUILD_DIR=<build tree> -DPREFIX=<empty folder> -P check_install.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${errors}")
endif()

set(failures "")
foreach(path bin/quendrile share/applications/quendrile.desktop share/quendrile/sounds
             share/icons/hicolor/scalable/apps/quendrile.svg lib/quendrile/libApp.so)
  if(NOT EXISTS "${PREFIX}/${path}")
    list(APPEND failures "missing ${path}")
  endif()
endforeach()
if(NOT IS_DIRECTORY "${PREFIX}/libexec/quendrile")
  list(APPEND failures "missing the helpers' folder libexec/quendrile")
endif()
# The Qwen speech helper is installed there; its scripted test program never is.
if(NOT EXISTS "${PREFIX}/libexec/quendrile/quendrile-qwen-helper")
  list(APPEND failures "missing libexec/quendrile/quendrile-qwen-helper")
endif()
if(EXISTS "${PREFIX}/libexec/quendrile/quendrile-qwen-helper-scripted")
  list(APPEND failures "the scripted Qwen helper is installed")
endif()
# whisper.cpp, ggml and every CPU backend module the tree built (all instruction-set variants
# from plain x86-64 up, or the one for this processor), beside our libraries; the application
# loads the best one the processor runs.
set(libraries libwhisper.so.1 libggml.so.0 libggml-base.so.0)
string(REPLACE "," ";" CPU_MODULES "${CPU_MODULES}")
if(NOT CPU_MODULES)
  list(APPEND failures "the build names no CPU backend module")
endif()
foreach(module IN LISTS CPU_MODULES)
  list(APPEND libraries "lib${module}.so")
endforeach()
foreach(library IN LISTS libraries)
  if(NOT EXISTS "${PREFIX}/lib/quendrile/${library}")
    list(APPEND failures "missing lib/quendrile/${library}")
  endif()
endforeach()
file(GLOB misplaced_modules "${PREFIX}/bin/libggml*")
if(misplaced_modules)
  list(APPEND failures "ggml's modules are in bin/: ${misplaced_modules}")
endif()
execute_process(COMMAND readelf -d "${PREFIX}/bin/quendrile" OUTPUT_VARIABLE dynamic)
string(FIND "${dynamic}" "$ORIGIN/../lib/quendrile" at)
if(at EQUAL -1)
  list(APPEND failures "bin/quendrile does not look for its libraries in lib/quendrile")
endif()
file(GLOB sounds "${PREFIX}/share/quendrile/sounds/*.wav")
if(NOT sounds)
  list(APPEND failures "no cue sounds in share/quendrile/sounds")
endif()

file(STRINGS "${PREFIX}/share/applications/quendrile.desktop" entry)
foreach(line "Exec=quendrile %u" "MimeType=x-scheme-handler/quendrile;" "Type=Application"
             "Icon=quendrile")
  list(FIND entry "${line}" found)
  if(found EQUAL -1)
    list(APPEND failures "the desktop entry lacks \"${line}\"")
  endif()
endforeach()

# The installed program exports the core's C functions for the interface library: itself, or
# (a tree that builds our libraries shared) through the libraries it loads from lib/quendrile.
file(GLOB our_libraries "${PREFIX}/lib/quendrile/libquendrile_*.so")
set(symbols "")
foreach(file "${PREFIX}/bin/quendrile" ${our_libraries})
  execute_process(COMMAND nm -D --defined-only "${file}" OUTPUT_VARIABLE file_symbols)
  string(APPEND symbols "${file_symbols}")
endforeach()
foreach(symbol quendrile_version quendrile_clean quendrile_settings_load quendrile_error_info)
  string(FIND "${symbols}" " ${symbol}\n" at)
  if(at EQUAL -1)
    list(APPEND failures "bin/quendrile does not export ${symbol}")
  endif()
endforeach()

# The interface library exports its entry point and keeps the code it shares with the
# executable to itself.
execute_process(COMMAND nm -D --defined-only "${PREFIX}/lib/quendrile/libApp.so"
                OUTPUT_VARIABLE library_symbols RESULT_VARIABLE result)
string(FIND "${library_symbols}" " quendrile_interface_root\n" at)
if(at EQUAL -1)
  list(APPEND failures "lib/quendrile/libApp.so does not export quendrile_interface_root")
endif()
string(FIND "${library_symbols}" "MessengerEnd" at)
if(NOT at EQUAL -1)
  list(APPEND failures "lib/quendrile/libApp.so exports the messenger's code")
endif()

file(REMOVE_RECURSE "${PREFIX}")
if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "install layout:\n  ${text}")
endif()
