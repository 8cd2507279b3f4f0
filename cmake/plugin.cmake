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
  ${FLAKEFALL_ROOT}/src/sim/fill.cpp
  ${FLAKEFALL_ROOT}/src/sim/parameters.cpp
  ${FLAKEFALL_ROOT}/src/sim/sprites.cpp
  ${FLAKEFALL_ROOT}/src/sim/tick.cpp
)

# Code that runs once per command, not per tick or frame: small code matters
# more there than speed (the DLL stays under 16 KiB).
set_source_files_properties(${FLAKEFALL_ROOT}/src/core/state.cpp ${FLAKEFALL_ROOT}/src/host/commands.cpp
  ${FLAKEFALL_ROOT}/src/core/services.cpp ${FLAKEFALL_ROOT}/src/sim/fill.cpp
  ${FLAKEFALL_ROOT}/src/sim/parameters.cpp ${FLAKEFALL_ROOT}/src/sim/sprites.cpp PROPERTIES COMPILE_OPTIONS -Os)

# SSE2 doubles everywhere and no fused multiply-add: the same bits on every
# target. No exceptions or RTTI: the plug-in uses neither.
set(FLAKEFALL_PLUGIN_FLAGS -fno-exceptions -fno-rtti -msse2 -mfpmath=sse -ffp-contract=off)

# Warnings are errors in every target: link this.
add_library(flakefall_warnings INTERFACE)
target_compile_options(flakefall_warnings INTERFACE -Wall -Wextra -Wpedantic -Werror)

# The plug-in's own code is held to a little more.
add_library(flakefall_plugin_warnings INTERFACE)
target_compile_options(flakefall_plugin_warnings INTERFACE -Wshadow -Wconversion)
target_link_libraries(flakefall_plugin_warnings INTERFACE flakefall_warnings)
