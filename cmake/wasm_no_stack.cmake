# cmake -DMODULE=frame.wasm -DOBJDUMP=llvm-objdump -P cmake/wasm_no_stack.cmake
# Fails when the module's code sets a global: the only global a module
# linked with -z stack-size=0 has is its stack pointer, and moving it would
# write below the plug-in's data, in the memory the module imports.
execute_process(COMMAND ${OBJDUMP} -d ${MODULE} OUTPUT_VARIABLE code RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${MODULE}: ${OBJDUMP} -d failed (${status})")
endif()
string(REGEX MATCHALL "[^\n]*global\\.set[^\n]*" moves "${code}")
if(moves)
  list(JOIN moves "\n" shown)
  message(FATAL_ERROR "${MODULE} moves its stack pointer, which it must not have (it shares the plug-in's "
    "memory): a local array or an address-taken local in tools/web/frame_convert.cpp, or a build without -O2?\n"
    "${shown}")
endif()
