# WebAssembly build: flakefall.wasm, the plug-in for the browser page. The same
# sources and flags as the other targets, minus the x86 ones; SSE2 moves map to
# wasm SIMD (src/platform/wasm), copies to bulk-memory instructions. Exports
# are the five visible functions and the memory; imports the three services.
set(FLAKEFALL_WASM_FLAGS ${FLAKEFALL_PLUGIN_FLAGS})
list(REMOVE_ITEM FLAKEFALL_WASM_FLAGS -msse2 -mfpmath=sse)

add_executable(flakefall ${FLAKEFALL_SOURCES} src/platform/platform_wasm.cpp)
target_include_directories(flakefall BEFORE PRIVATE src/platform/wasm)
target_include_directories(flakefall PRIVATE include src)
target_compile_options(flakefall PRIVATE ${FLAKEFALL_WASM_FLAGS} -nostdlibinc -msimd128 -mbulk-memory
  -mnontrapping-fptoint -msign-ext -fvisibility=hidden)
target_link_options(flakefall PRIVATE -nostdlib -Wl,--no-entry -Wl,--export-dynamic -Wl,--strip-all
  -Wl,-z,stack-size=65536)
set_target_properties(flakefall PROPERTIES SUFFIX .wasm)
