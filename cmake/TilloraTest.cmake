# tillora_add_test(<name> SOURCES ... LIBS ... [GUI])
# One executable per folder; GUI runs it under a QApplication on the offscreen platform.
function(tillora_add_test name)
  cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_GUI)
    target_link_libraries(${name} PRIVATE tillora_test_main_gui)
  else()
    target_link_libraries(${name} PRIVATE tillora_test_main_core)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TILLORA_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data;TILLORA_TEST_CERTS=${CMAKE_BINARY_DIR}/tests/certs"
    TIMEOUT 600)
endfunction()
