# find_package(flakefall CONFIG): the imported targets of an installed
# flakefall.
#   flakefall::headers    flakefall.h and its loader (dlopen); an executable
#                         linking it is linked with -rdynamic, so that the
#                         plug-in finds the host's services
#   flakefall::flakefall  libflakefall.so, with the header; the plug-in's path
#                         for the loader is $<TARGET_FILE:flakefall::flakefall>
#   flakefall::host       libflakefall-host.so, the services for scripting
#                         hosts; its path is $<TARGET_FILE:flakefall::host>
include(${CMAKE_CURRENT_LIST_DIR}/flakefallTargets.cmake)
