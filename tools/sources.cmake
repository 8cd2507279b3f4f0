# The tools' two libraries, each a folder taken whole, so that a new file
# joins its library by where it is put:
#   core/     the pictures and the flake pipeline, keys, numbers, presets,
#             scene parsing, the panel's layout: no exceptions, no files, no
#             platform; the page (WebAssembly) and both previews build it.
#   desktop/  the previews' command line, files and outputs, the scene
#             runner, the window session, help: over core/, for Linux and
#             Windows alike (webp.cpp needs libwebp: Linux only).
# The tool's flow (app.cpp and the steps it takes: the command line, the
# scene's loading, the output checks, the leftovers, the run) calls into the
# front end's platform part, so each front end compiles it into its
# executable instead.
set(FLAKEFALL_TOOLS_CORE_DIR ${CMAKE_CURRENT_LIST_DIR}/core)
set(FLAKEFALL_TOOLS_DESKTOP_DIR ${CMAKE_CURRENT_LIST_DIR}/desktop)
file(GLOB FLAKEFALL_TOOLS_CORE_SOURCES CONFIGURE_DEPENDS ${FLAKEFALL_TOOLS_CORE_DIR}/*.cpp)
file(GLOB FLAKEFALL_TOOLS_DESKTOP_SOURCES CONFIGURE_DEPENDS ${FLAKEFALL_TOOLS_DESKTOP_DIR}/*.cpp)
set(FLAKEFALL_TOOLS_APP_SOURCES)
foreach(step app command_line failure leftovers load_scene output_checks play_scene run stop_signal)
  list(APPEND FLAKEFALL_TOOLS_APP_SOURCES ${FLAKEFALL_TOOLS_DESKTOP_DIR}/${step}.cpp)
endforeach()
list(REMOVE_ITEM FLAKEFALL_TOOLS_DESKTOP_SOURCES ${FLAKEFALL_TOOLS_APP_SOURCES})

# core/ as a static library with its headers and the public ones (include/):
# the one way each build makes it (the previews', the Windows exe's, the
# page's), adding its own flags and the stb it decodes with. Extra sources
# (the built-in scene's files, builtin.h) join it.
get_filename_component(FLAKEFALL_TOOLS_PUBLIC_DIR ${CMAKE_CURRENT_LIST_DIR}/../include ABSOLUTE)
function(flakefall_tools_core_library target)
  add_library(${target} STATIC ${FLAKEFALL_TOOLS_CORE_SOURCES} ${ARGN})
  target_include_directories(${target} PUBLIC ${FLAKEFALL_TOOLS_CORE_DIR} ${FLAKEFALL_TOOLS_PUBLIC_DIR})
  target_link_libraries(${target} PRIVATE flakefall_warnings)
endfunction()
