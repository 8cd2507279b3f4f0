# The built-in scene's pictures are drawn at build time, then compiled into
# the tool with the scene text so that it plays from anywhere. Each build
# calls this with its way of running the picture generator:
#   flakefall_builtin_files(OUT_SOURCE GENERATOR DEPENDS...)
# GENERATOR is a target or a command of the build machine, run with the
# output folder as its one argument. FLAKEFALL_BUILTIN_PICTURES lists what it
# draws, the BMP copies of the flakes included (for the bundles).
function(flakefall_builtin_files out_source generator)
  set(asset_dir ${CMAKE_CURRENT_BINARY_DIR}/assets)
  set(pictures ${asset_dir}/near.png ${asset_dir}/mid.png ${asset_dir}/far.png ${asset_dir}/night.png)
  set(bmp_pictures ${asset_dir}/near.bmp ${asset_dir}/mid.bmp ${asset_dir}/far.bmp)
  add_custom_command(OUTPUT ${pictures} ${bmp_pictures}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${asset_dir}
    COMMAND ${generator} ${asset_dir}
    DEPENDS ${ARGN}
    COMMENT "Drawing the preview's flakes and night background")

  # The presets (--preset NAME) are built in with it.
  file(GLOB presets CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/presets/*.scene)
  set(files ${PROJECT_SOURCE_DIR}/assets/default.scene ${presets} ${pictures})
  list(JOIN files "|" file_list)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/builtin_files.cpp)
  set(embed ${PROJECT_SOURCE_DIR}/tools/assets/embed.cmake)
  add_custom_command(OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${source} -DFILES=${file_list} -P ${embed}
    DEPENDS ${files} ${embed}
    VERBATIM)
  set(${out_source} ${source} PARENT_SCOPE)
  set(FLAKEFALL_BUILTIN_PICTURES ${pictures} ${bmp_pictures} PARENT_SCOPE)
endfunction()
