# tillora_add_test(<name> SOURCES ... LIBS ... [GUI] [SHARDS n])
# One executable per folder; GUI runs it under a QApplication on the offscreen platform. SHARDS splits its
# tests over n CTest entries (<name>_1of<n> ...) that run side by side, for a folder whose tests spend
# most of their time waiting (answers that time out, a panel that fades in).
# The tests' own sources are compiled without optimisation: nearly all a test's time goes to Qt and to
# the program's libraries, which keep the build's optimisation, and the build takes a third less time.
function(tillora_add_test name)
  cmake_parse_arguments(T "GUI" "SHARDS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_GUI)
    target_link_libraries(${name} PRIVATE tillora_test_main_gui)
    tillora_precompile(${name} TEST)
  else()
    target_link_libraries(${name} PRIVATE tillora_test_main_core)
    tillora_precompile(${name} TEST_CORE)
  endif()
  target_compile_options(${name} PRIVATE -O0)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  set(env "QT_QPA_PLATFORM=offscreen;TILLORA_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data;TILLORA_TEST_CERTS=${CMAKE_BINARY_DIR}/tests/certs")
  if(T_SHARDS)
    foreach(shard RANGE 1 ${T_SHARDS})
      math(EXPR index "${shard} - 1")
      add_test(NAME ${name}_${shard}of${T_SHARDS} COMMAND ${name} --gtest_color=no)
      set_tests_properties(${name}_${shard}of${T_SHARDS} PROPERTIES
        ENVIRONMENT "${env};GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${index}" TIMEOUT 600)
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
  endif()
endfunction()
