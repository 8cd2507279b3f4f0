# The host-side code both targets' export tests share. Included by
# tests/exports (native) and tests/win32 (Windows).
set(HOSTSIDE ${PROJECT_SOURCE_DIR}/tests/hostside)
add_library(flakefall_hostside STATIC
  ${HOSTSIDE}/digest_scenario.cpp
  ${HOSTSIDE}/export_checks.cpp
  ${HOSTSIDE}/memory_host.cpp
  ${HOSTSIDE}/plugin_library.cpp)
target_include_directories(flakefall_hostside PUBLIC ${HOSTSIDE} ${PROJECT_SOURCE_DIR}/include)
target_compile_options(flakefall_hostside PRIVATE -Wall -Wextra -Wpedantic -Werror)
