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

# tessaly_fuzz(<name> SOURCES <entry files...> LIBS <targets...> CORPUS <folder>)
# One fuzz entry (LLVMFuzzerTestOneInput): replayed over its committed seed corpus as a normal
# test in every build, and built as the libFuzzer target fuzz_<name> with AddressSanitizer and
# UndefinedBehaviorSanitizer when configured with -DTESSALY_FUZZ=ON and clang.
option(TESSALY_FUZZ "Build the libFuzzer targets (clang only)" OFF)
function(tessaly_fuzz name)
  cmake_parse_arguments(F "QT" "CORPUS" "SOURCES;LIBS" ${ARGN})
  set(qt "")
  if(F_QT)
    set(qt QT)
  endif()
  tessaly_test(fuzz_${name}_replay SOURCES ${F_SOURCES} ${CMAKE_SOURCE_DIR}/tests/fuzz/replay_test.cpp
               LIBS ${F_LIBS} ${qt})
  target_compile_definitions(fuzz_${name}_replay PRIVATE TESSALY_FUZZ_CORPUS="${F_CORPUS}"
                             TESSALY_FUZZ_SUITE=FuzzReplay_${name})
  if(TESSALY_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(fuzz_${name} ${F_SOURCES})
    target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS} Threads::Threads)
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  endif()
endfunction()
