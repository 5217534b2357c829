# kt_add_tool_test(NAME SOURCES...): a GoogleTest program of kt's tests (tests/ROOM/Kt*Test.cpp),
# made with kt_add_test (tests/CMakeLists.txt). Its tests run the kt executable as a user
# does, through support/KtProcess.h, which finds it as KT_BINARY; and they may call kt's
# commands in their own process, from kt_commands ("kt/Arguments.h", "kt/HashCheck.h").
function(kt_add_tool_test name)
  kt_add_test(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE kt_commands)
  target_compile_definitions(${name} PRIVATE KT_BINARY="$<TARGET_FILE:kt>")
  add_dependencies(${name} kt)
endfunction()
