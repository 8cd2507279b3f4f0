# 32-bit Windows build: flakefall.dll with no C runtime, and the Wine-run
# test hosts.

# No CRT, no libstdc++, no unwind tables. Only KERNEL32.dll is imported;
# static libgcc supplies helpers such as 64-bit division. The compiler keeps
# its builtins (no -ffreestanding, which implies -fno-builtin): the blit's
# fixed-size copies must stay inline moves, not calls. Only the file that
# defines memcpy and memset is built without them, and for size: nothing on
# a hot path calls them.
add_library(flakefall SHARED ${FLAKEFALL_SOURCES}
  src/platform/platform_win32.cpp
  src/platform/freestanding_win32.cpp
  src/host/dll_entry.cpp
  src/host/flakefall.def)
target_include_directories(flakefall PRIVATE include src)
target_compile_options(flakefall PRIVATE ${FLAKEFALL_PLUGIN_FLAGS}
  -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector)
set_source_files_properties(src/platform/freestanding_win32.cpp PROPERTIES
  COMPILE_OPTIONS "-fno-builtin;-fno-tree-loop-distribute-patterns;-Os")
set_target_properties(flakefall PROPERTIES PREFIX "" OUTPUT_NAME flakefall)
target_link_options(flakefall PRIVATE -nostdlib -Wl,-e,_DllEntry@12 -Wl,--enable-stdcall-fixup
  -s -Wl,-Map=${CMAKE_BINARY_DIR}/flakefall.map)
target_link_libraries(flakefall PRIVATE kernel32 gcc)
target_link_libraries(flakefall PRIVATE flakefall_plugin_warnings)

enable_testing()
add_subdirectory(examples)
if(FLAKEFALL_TESTS)
  add_subdirectory(tests/win32)
endif()
if(EXISTS ${PROJECT_SOURCE_DIR}/bench/CMakeLists.txt)
  add_subdirectory(bench)
endif()
if(EXISTS ${PROJECT_SOURCE_DIR}/tools/win32/CMakeLists.txt)
  add_subdirectory(tools/win32)
endif()
