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

# The page's helper module: the same sources and one export of its own.
flakefall_wasm_module(flakefall_page_helpers tools/web/page_helpers.cpp)
