# WebAssembly build: flakefall.wasm, the plug-in for the browser page. The same
# sources and flags as the other targets, minus the x86 ones; SSE2 moves map to
# wasm SIMD (src/platform/wasm), copies to bulk-memory instructions.
set(FLAKEFALL_WASM_FLAGS ${FLAKEFALL_PLUGIN_FLAGS} ${FLAKEFALL_WASM_FEATURE_FLAGS})
list(REMOVE_ITEM FLAKEFALL_WASM_FLAGS -msse2 -mfpmath=sse)

function(flakefall_wasm_module target)
  add_executable(${target} ${FLAKEFALL_SOURCES} src/platform/platform_wasm.cpp ${ARGN})
  target_include_directories(${target} BEFORE PRIVATE src/platform/wasm)
  target_include_directories(${target} PRIVATE include src)
  target_compile_options(${target} PRIVATE ${FLAKEFALL_WASM_FLAGS} -nostdlibinc -fvisibility=hidden)
  target_link_options(${target} PRIVATE -nostdlib -Wl,--no-entry -Wl,--strip-all -Wl,-z,stack-size=65536)
  target_link_libraries(${target} PRIVATE flakefall_plugin_warnings)
  set_target_properties(${target} PROPERTIES SUFFIX .wasm)
endfunction()

# The plug-in: exports the five visible functions and its memory, imports the
# three services. The function table and FreeDIB's slot are exported too, the
# table growable, so that a host can put FreeDIB at the index of the seed it
# wants.
flakefall_wasm_module(flakefall)
target_link_options(flakefall PRIVATE -Wl,--export-dynamic -Wl,--export-table -Wl,--growable-table)

# The page's core module: the tools' core/ folder, whole, built for WASI with
# Debian's sysroot (wasi-libc, libc++), under the page's own exports.
set(FLAKEFALL_WASI_SYSROOT /usr CACHE PATH "The WASI sysroot (Debian's wasi-libc and libc++-dev-wasm32)")
include(tools/sources.cmake)
flakefall_tools_core_library(flakefall_page_core_lib)
target_include_directories(flakefall_page_core_lib SYSTEM PUBLIC /usr/include/stb)
add_executable(flakefall_page_core tools/web/page_core.cpp tools/web/stb.cpp)
# The later --target wins over the toolchain's bare wasm32. No exceptions:
# Debian's WASI libc++ has none, and the core returns its errors as values.
# No fused multiply-add, as on the other targets: backgrounds scale to the
# same pixels.
set(wasi --target=wasm32-wasi --sysroot=${FLAKEFALL_WASI_SYSROOT})
foreach(target flakefall_page_core_lib flakefall_page_core)
  target_compile_options(${target} PRIVATE ${wasi} -Oz -fno-exceptions -ffp-contract=off
    ${FLAKEFALL_WASM_FEATURE_FLAGS} -fvisibility=hidden)
endforeach()
set_source_files_properties(tools/web/stb.cpp PROPERTIES COMPILE_OPTIONS "-w")
# A reactor: no main, _initialize runs the constructors once.
target_link_options(flakefall_page_core PRIVATE ${wasi} -mexec-model=reactor -Wl,--strip-all)
target_link_libraries(flakefall_page_core PRIVATE flakefall_page_core_lib flakefall_warnings)
set_target_properties(flakefall_page_core PROPERTIES SUFFIX .wasm)

# The page's frame work (the background's memory.copy, the 2D canvas's
# conversion), a small module that works in the plug-in's own memory (it
# imports it), so that nothing is copied through JS. It has no stack of its
# own: after each link, its code must never move the stack pointer.
add_executable(flakefall_frame_convert tools/web/frame_convert.cpp)
target_compile_options(flakefall_frame_convert PRIVATE -O2 -nostdlibinc -msimd128 -mbulk-memory -fvisibility=hidden)
target_link_options(flakefall_frame_convert PRIVATE -nostdlib -Wl,--no-entry -Wl,--strip-all -Wl,--import-memory
  -Wl,-z,stack-size=0)
target_link_libraries(flakefall_frame_convert PRIVATE flakefall_warnings)
set_target_properties(flakefall_frame_convert PROPERTIES SUFFIX .wasm)
find_program(FLAKEFALL_LLVM_OBJDUMP NAMES llvm-objdump llvm-objdump-14 REQUIRED)
add_custom_command(TARGET flakefall_frame_convert POST_BUILD
  COMMAND ${CMAKE_COMMAND} -DMODULE=$<TARGET_FILE:flakefall_frame_convert> -DOBJDUMP=${FLAKEFALL_LLVM_OBJDUMP}
    -P ${PROJECT_SOURCE_DIR}/cmake/wasm_no_stack.cmake
  VERBATIM)
