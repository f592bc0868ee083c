# tessaly_test(<name> SOURCES <files...> LIBS <targets...> [QT])
# One GoogleTest executable; every TEST becomes one ctest entry, found when ctest runs.
# QT: the test needs a QApplication (widgets run offscreen).
# SERIAL: the test keeps real time on a line (pty, TCP) and runs while nothing else does, so
# a loaded machine does not shift its timings.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/test-config)

function(tessaly_test name)
  cmake_parse_arguments(T "QT;SERIAL" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  if(T_QT)
    target_link_libraries(${name} PRIVATE tessaly_qt_test_main)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  set(serial "")
  if(T_SERIAL)
    set(serial RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    WORKING_DIRECTORY ${TESSALY_BIN_DIR}
    # The control registry and ports profile of the tests stay in the build folder, never in
    # the user's own configuration. (Widget tests pick the offscreen platform in their main.)
    PROPERTIES ENVIRONMENT "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-config"
               TIMEOUT 300 ${serial})
endfunction()

# tessaly_bench(<name> SOURCES <files...> LIBS <targets...>): built with the project, never a test.
function(tessaly_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} Threads::Threads)
endfunction()
