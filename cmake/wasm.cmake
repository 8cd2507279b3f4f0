# WebAssembly build: flakefall.wasm, the plug-in for the browser page. The same
# sources and flags as the other targets, minus the x86 ones; SSE2 moves map to
# wasm SIMD (src/platform/wasm), copies to bulk-memory instructions.
set(FLAKEFALL_WASM_FLAGS ${FLAKEFALL_PLUGIN_FLAGS})
list(REMOVE_ITEM FLAKEFALL_WASM_FLAGS -msse2 -mfpmath=sse)

function(flakefall_wasm_module target)
  add_executable(${target} ${FLAKEFALL_SOURCES} src/platform/platform_wasm.cpp ${ARGN})
  target_include_directories(${target} BEFORE PRIVATE src/platform/wasm)
  target_include_directories(${target} PRIVATE include src)
  target_compile_options(${target} PRIVATE ${FLAKEFALL_WASM_FLAGS} -nostdlibinc -msimd128 -mbulk-memory
    -mnontrapping-fptoint -msign-ext -fvisibility=hidden)
  target_link_options(${target} PRIVATE -nostdlib -Wl,--no-entry -Wl,--strip-all -Wl,-z,stack-size=65536)
  target_link_libraries(${target} PRIVATE flakefall_plugin_warnings)
  set_target_properties(${target} PROPERTIES SUFFIX .wasm)
endfunction()

# The plug-in: exports the five visible functions and its memory, imports the
# three services.
flakefall_wasm_module(flakefall)
target_link_options(flakefall PRIVATE -Wl,--export-dynamic)

# The page's core module: the previews' picture, key and number code
# (tools/common) built for WASI with Debian's sysroot (wasi-libc, libc++),
# and the plug-in's own code for the layers' values, compiled as above.
set(FLAKEFALL_WASI_SYSROOT /usr CACHE PATH "The WASI sysroot (Debian's wasi-libc and libc++-dev-wasm32)")
add_library(flakefall_page_plugin STATIC ${FLAKEFALL_SOURCES} src/platform/platform_wasm.cpp)
target_include_directories(flakefall_page_plugin BEFORE PRIVATE src/platform/wasm)
target_include_directories(flakefall_page_plugin PRIVATE include src)
target_compile_options(flakefall_page_plugin PRIVATE ${FLAKEFALL_WASM_FLAGS} -nostdlibinc -msimd128 -mbulk-memory
  -mnontrapping-fptoint -msign-ext -fvisibility=hidden)
target_link_libraries(flakefall_page_plugin PRIVATE flakefall_plugin_warnings)

set(core ${PROJECT_SOURCE_DIR}/tools/common)
add_executable(flakefall_page_core tools/web/page_core.cpp tools/web/stb.cpp ${core}/flake.cpp ${core}/keys.cpp
  ${core}/fringe.cpp ${core}/parameters.cpp ${core}/picture.cpp ${core}/picture_bmp.cpp ${core}/picture_check.cpp
  ${core}/types.cpp)
target_include_directories(flakefall_page_core PRIVATE ${core} include src)
target_include_directories(flakefall_page_core SYSTEM PRIVATE /usr/include/stb)
# The later --target wins over the toolchain's bare wasm32. No exceptions:
# Debian's WASI libc++ has none, and the core returns its errors as values.
# No fused multiply-add, as on the other targets: backgrounds scale to the
# same pixels.
set(wasi --target=wasm32-wasi --sysroot=${FLAKEFALL_WASI_SYSROOT})
target_compile_options(flakefall_page_core PRIVATE ${wasi} -Oz -fno-exceptions -ffp-contract=off -msimd128
  -mbulk-memory -mnontrapping-fptoint -msign-ext -fvisibility=hidden)
set_source_files_properties(tools/web/stb.cpp PROPERTIES COMPILE_OPTIONS "-w")
# A reactor: no main, _initialize runs the constructors once.
target_link_options(flakefall_page_core PRIVATE ${wasi} -mexec-model=reactor -Wl,--strip-all)
target_link_libraries(flakefall_page_core PRIVATE flakefall_page_plugin flakefall_warnings)
set_target_properties(flakefall_page_core PROPERTIES SUFFIX .wasm)

# The page's frame work (the background's memory.copy, the 2D canvas's
# conversion), a module of a few hundred bytes that works in the plug-in's
# own memory (it imports it), so that nothing is copied through JS.
add_executable(flakefall_frame_convert tools/web/frame_convert.cpp)
target_compile_options(flakefall_frame_convert PRIVATE -O2 -nostdlibinc -msimd128 -mbulk-memory -fvisibility=hidden)
target_link_options(flakefall_frame_convert PRIVATE -nostdlib -Wl,--no-entry -Wl,--strip-all -Wl,--import-memory
  -Wl,-z,stack-size=0)
target_link_libraries(flakefall_frame_convert PRIVATE flakefall_warnings)
set_target_properties(flakefall_frame_convert PROPERTIES SUFFIX .wasm)
