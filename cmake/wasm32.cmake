# Toolchain for the WebAssembly module: Debian's clang and wasm-ld, no C
# library and no runtime. Used by `make web`.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET wasm32)
# Nothing links without the plug-in's own exports: test the compiler alone.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
