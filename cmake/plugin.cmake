# The plug-in's sources, its code generation and the warnings, in one place
# for every build: the native library and tests, the Win32 DLL, the fuzzer
# and the WebAssembly module. Include it after project(); each build adds its
# own platform layer (src/platform/) and target-specific flags.
get_filename_component(FLAKEFALL_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# The plug-in itself, the same sources on every target.
set(FLAKEFALL_SOURCES
  ${FLAKEFALL_ROOT}/src/core/numeric.cpp
  ${FLAKEFALL_ROOT}/src/core/services.cpp
  ${FLAKEFALL_ROOT}/src/core/state.cpp
  ${FLAKEFALL_ROOT}/src/host/commands.cpp
  ${FLAKEFALL_ROOT}/src/host/exports.cpp
  ${FLAKEFALL_ROOT}/src/render/blit.cpp
  ${FLAKEFALL_ROOT}/src/render/draw.cpp
  ${FLAKEFALL_ROOT}/src/render/prepare.cpp
  ${FLAKEFALL_ROOT}/src/sim/fill.cpp
  ${FLAKEFALL_ROOT}/src/sim/parameters.cpp
  ${FLAKEFALL_ROOT}/src/sim/sprites.cpp
  ${FLAKEFALL_ROOT}/src/sim/tick.cpp
)

# Code that runs once per command, not per tick or frame: small code matters
# more there than speed (the DLL stays under 20 KiB).
set_source_files_properties(${FLAKEFALL_ROOT}/src/core/state.cpp ${FLAKEFALL_ROOT}/src/host/commands.cpp
  ${FLAKEFALL_ROOT}/src/core/services.cpp ${FLAKEFALL_ROOT}/src/sim/fill.cpp
  ${FLAKEFALL_ROOT}/src/sim/parameters.cpp ${FLAKEFALL_ROOT}/src/sim/sprites.cpp
  ${FLAKEFALL_ROOT}/src/render/prepare.cpp PROPERTIES COMPILE_OPTIONS -Os)

# SSE2 doubles everywhere and no fused multiply-add: the same bits on every
# target (the Windows preview scales its backgrounds with them too). No
# exceptions or RTTI: the plug-in uses neither.
set(FLAKEFALL_SAME_BITS_FLAGS -msse2 -mfpmath=sse -ffp-contract=off)
set(FLAKEFALL_PLUGIN_FLAGS -fno-exceptions -fno-rtti ${FLAKEFALL_SAME_BITS_FLAGS})
# WebAssembly has no SSE2 (its SIMD stands in, src/platform/wasm): the
# features every module of the page is built with.
set(FLAKEFALL_WASM_FEATURE_FLAGS -msimd128 -mbulk-memory -mnontrapping-fptoint -msign-ext)

# The Windows DLL, 32-bit and 64-bit alike (cmake/win32.cmake): the platform
# layer, the entry point and the export table besides the sources above. No
# CRT, no libstdc++, no unwind tables: only KERNEL32.dll is imported, and
# static libgcc supplies helpers such as 64-bit division. The compiler keeps
# its builtins (no -ffreestanding, which implies -fno-builtin): the blit's
# fixed-size copies must stay inline moves, not calls. Only the file that
# defines memcpy and memset is built without them, and for size: nothing on
# a hot path calls them.
set(FLAKEFALL_DLL_SOURCES
  ${FLAKEFALL_ROOT}/src/platform/platform_win32.cpp
  ${FLAKEFALL_ROOT}/src/platform/freestanding_win32.cpp
  ${FLAKEFALL_ROOT}/src/host/dll_entry.cpp
  ${FLAKEFALL_ROOT}/src/host/flakefall.def)
set(FLAKEFALL_DLL_FLAGS -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector)
set_source_files_properties(${FLAKEFALL_ROOT}/src/platform/freestanding_win32.cpp PROPERTIES
  COMPILE_OPTIONS "-fno-builtin;-fno-tree-loop-distribute-patterns;-Os")
set(FLAKEFALL_DLL_LINK_FLAGS -nostdlib -s)
set(FLAKEFALL_DLL_LIBRARIES kernel32 gcc)

# Warnings are errors in every target: link this.
add_library(flakefall_warnings INTERFACE)
target_compile_options(flakefall_warnings INTERFACE -Wall -Wextra -Wpedantic -Werror)

# The plug-in's own code is held to a little more.
add_library(flakefall_plugin_warnings INTERFACE)
target_compile_options(flakefall_plugin_warnings INTERFACE -Wshadow -Wconversion)
target_link_libraries(flakefall_plugin_warnings INTERFACE flakefall_warnings)
