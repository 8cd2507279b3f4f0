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

# What the tests link: the plug-in's code with a platform layer of their own.
add_library(flakefall_core STATIC $<TARGET_OBJECTS:flakefall_objects>)
target_include_directories(flakefall_core PUBLIC include src)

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

# `make install PREFIX=...`: the library and its header, and the preview
# host when it is built.
include(GNUInstallDirs)
install(TARGETS flakefall LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES include/flakefall.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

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
