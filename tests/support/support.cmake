# What the plug-in's code runs on outside a real host: the counting, failable
# platform layer, the unit tests' start-up over the in-memory host, the state
# invariants and the plain reference blit. Unit tests, the native digest
# replay and the benchmarks link it; included by tests/CMakeLists.txt and by
# bench/CMakeLists.txt, whichever comes first.
if(NOT TARGET flakefall_hostside)
  include(${PROJECT_SOURCE_DIR}/tests/hostside/hostside.cmake)
  target_link_libraries(flakefall_hostside PUBLIC ${CMAKE_DL_LIBS})
endif()
set(SUPPORT ${PROJECT_SOURCE_DIR}/tests/support)
add_library(flakefall_test_support STATIC
  ${SUPPORT}/fake_platform.cpp
  ${SUPPORT}/plain_blit.cpp
  ${SUPPORT}/state_invariants.cpp
  ${SUPPORT}/test_host.cpp)
target_include_directories(flakefall_test_support PUBLIC ${SUPPORT})
target_link_libraries(flakefall_test_support PUBLIC flakefall_static flakefall_hostside PRIVATE flakefall_warnings)
