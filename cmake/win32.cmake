# Windows build, 32-bit (cmake/mingw-i686.cmake: the DLL the engine and every
# 32-bit host loads) or 64-bit (cmake/mingw-x86_64.cmake: for 64-bit hosts):
# flakefall.dll from the sources and flags of cmake/plugin.cmake, the host
# checker, and the parts the options turn on: the Wine-run test hosts, the
# bench host, the preview.
add_library(flakefall SHARED ${FLAKEFALL_SOURCES} ${FLAKEFALL_DLL_SOURCES})
target_include_directories(flakefall PRIVATE include src)
target_compile_options(flakefall PRIVATE ${FLAKEFALL_PLUGIN_FLAGS} ${FLAKEFALL_DLL_FLAGS})
set_target_properties(flakefall PROPERTIES PREFIX "" OUTPUT_NAME flakefall)
# The entry point's symbol: stdcall decorates it on 32-bit only. The tests
# are named by the width.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(FLAKEFALL_WINDOWS win32)
  target_link_options(flakefall PRIVATE -Wl,-e,_DllEntry@12 -Wl,--enable-stdcall-fixup)
else()
  set(FLAKEFALL_WINDOWS win64)
  target_link_options(flakefall PRIVATE -Wl,-e,DllEntry)
endif()
target_link_options(flakefall PRIVATE ${FLAKEFALL_DLL_LINK_FLAGS} -Wl,-Map=${CMAKE_BINARY_DIR}/flakefall.map)
target_link_libraries(flakefall PRIVATE ${FLAKEFALL_DLL_LIBRARIES})
target_link_libraries(flakefall PRIVATE flakefall_plugin_warnings)

enable_testing()
add_subdirectory(examples)
if(FLAKEFALL_TESTS)
  add_subdirectory(tests/win32)
endif()
if(FLAKEFALL_BENCH)
  add_subdirectory(bench)
endif()
# The Windows preview is made for the 32-bit DLL beside it.
if(FLAKEFALL_PREVIEW AND CMAKE_SIZEOF_VOID_P EQUAL 4 AND EXISTS ${PROJECT_SOURCE_DIR}/tools/win32/CMakeLists.txt)
  add_subdirectory(tools/win32)
endif()
