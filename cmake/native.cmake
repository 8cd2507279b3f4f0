# Native Linux build: libflakefall.so, the static core that tests link, and
# the tests, benchmarks and tools that are turned on.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

if(FLAKEFALL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

add_library(flakefall_objects OBJECT ${FLAKEFALL_SOURCES})
target_include_directories(flakefall_objects PUBLIC include src)
target_compile_options(flakefall_objects PRIVATE ${FLAKEFALL_PLUGIN_FLAGS})
target_link_libraries(flakefall_objects PRIVATE flakefall_plugin_warnings)
set_target_properties(flakefall_objects PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

# The whole plug-in as a static library, which the tests and the host
# benchmark link with a platform layer of their own.
add_library(flakefall_static STATIC $<TARGET_OBJECTS:flakefall_objects>)
target_include_directories(flakefall_static PUBLIC include src)

# The shared library a host loads: five exports and nothing else.
add_library(flakefall SHARED $<TARGET_OBJECTS:flakefall_objects> src/platform/platform_posix.cpp)
target_include_directories(flakefall PRIVATE include src)
target_compile_options(flakefall PRIVATE ${FLAKEFALL_PLUGIN_FLAGS})
target_link_libraries(flakefall PRIVATE flakefall_plugin_warnings)
set_target_properties(flakefall PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
  LINK_DEPENDS ${PROJECT_SOURCE_DIR}/src/host/exports.map)
target_link_options(flakefall PRIVATE -Wl,--version-script=${PROJECT_SOURCE_DIR}/src/host/exports.map
  -Wl,--no-undefined)
target_link_libraries(flakefall PRIVATE ${CMAKE_DL_LIBS})
# libdl.so.2 by name: before glibc 2.34 the dl functions that
# src/platform/platform_posix.cpp binds are there, not in libc.
target_link_options(flakefall PRIVATE LINKER:--push-state,--no-as-needed,-l:libdl.so.2,--pop-state)

# `make install PREFIX=...`: the library, its header, a pkg-config file and a
# CMake package (flakefall::headers for the header and its loader,
# flakefall::flakefall for the library), and the preview host when it is
# built. All of it relocatable: the .pc and the package find the prefix from
# where they lie.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
add_library(flakefall_headers INTERFACE)
set_target_properties(flakefall_headers PROPERTIES EXPORT_NAME headers)
target_include_directories(flakefall_headers INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
# The loader's dlopen, and the services in the executable's dynamic symbols.
target_link_libraries(flakefall_headers INTERFACE ${CMAKE_DL_LIBS})
target_link_options(flakefall_headers INTERFACE $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-rdynamic>)
target_link_libraries(flakefall INTERFACE flakefall_headers)
# The services library for scripting hosts (hostlib/), installed beside it.
add_subdirectory(hostlib)
install(TARGETS flakefall flakefall_headers flakefall_host EXPORT flakefallTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES include/flakefall.h include/flakefall_layers.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
set(FLAKEFALL_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/flakefall)
install(EXPORT flakefallTargets NAMESPACE flakefall:: DESTINATION ${FLAKEFALL_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/flakefallConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES cmake/flakefallConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/flakefallConfigVersion.cmake
  DESTINATION ${FLAKEFALL_PACKAGE_DIR})
file(RELATIVE_PATH FLAKEFALL_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" FLAKEFALL_PC_TO_PREFIX ${FLAKEFALL_PC_TO_PREFIX})
configure_file(cmake/flakefall.pc.in ${CMAKE_CURRENT_BINARY_DIR}/flakefall.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/flakefall.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

enable_testing()
add_subdirectory(examples)
if(FLAKEFALL_TESTS)
  add_subdirectory(tests)
endif()
if(FLAKEFALL_BENCH AND NOT FLAKEFALL_SANITIZE)
  add_subdirectory(bench)
endif()
if(FLAKEFALL_PREVIEW)
  add_subdirectory(tools)
endif()
