# Writes the CTest cases of one unit-test program: one case per test suite, which runs the
# suite's tests one after another in a single process (--gtest_filter=Suite.*). Run after the
# program is linked, with -D PROGRAM=<program> -D NAME=<its name> -D WORKDIR=<folder the tests
# run in> -D OUT=<file to write>.
execute_process(
  COMMAND "${PROGRAM}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKDIR}"
  TIMEOUT 60
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${status}):\n${listing}")
endif()
# The listing is cut into lines as a CMake list: a bracket or semicolon in it (a parameter's
# text in a comment) would join or split lines and lose the suites after it. Suite names hold
# none of them, so they are blanked first.
string(REPLACE "[" " " listing "${listing}")
string(REPLACE "]" " " listing "${listing}")
string(REPLACE ";" " " listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
foreach(line IN LISTS lines)
  # A suite's line is its name and a dot, then for typed tests a comment ("# TypeParam = ...");
  # the lines of its tests are indented.
  if(NOT line MATCHES "^([A-Za-z0-9_/]+)\\.( *#.*)?$")
    continue()
  endif()
  set(suite "${CMAKE_MATCH_1}")
  if(suite MATCHES "(^|/)DISABLED_")
    continue()
  endif()
  string(APPEND script
    "add_test([==[${NAME}.${suite}]==] \"${PROGRAM}\" [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${NAME}.${suite}]==] PROPERTIES WORKING_DIRECTORY \"${WORKDIR}\")\n")
endforeach()
file(WRITE "${OUT}" "${script}")
