# The host-side code every test host shares: the in-memory host, the export
# checks, the digest scenario and the library loader. Included by
# tests/CMakeLists.txt (native) and tests/win32 (Windows); the fuzzer builds
# memory_host.cpp into itself.
set(HOSTSIDE ${PROJECT_SOURCE_DIR}/tests/hostside)
add_library(flakefall_hostside STATIC
  ${HOSTSIDE}/digest_scenario.cpp
  ${HOSTSIDE}/export_checks.cpp
  ${HOSTSIDE}/memory_host.cpp
  ${HOSTSIDE}/plugin_library.cpp)
target_include_directories(flakefall_hostside PUBLIC ${HOSTSIDE} ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(flakefall_hostside PRIVATE flakefall_warnings)
