# devicescanner_add_test(<target>
#     LABELS <label>...             every test of <target> gets all of them
#     [PROPERTIES <name> <value>...] further test properties, one value each
#     [DISCOVERY_TIMEOUT <seconds>]  for a slow GoogleTest listing
#     [NAME <test> [ARGS <arg>...]]) one plain test running <target> instead
#                                    of one test per GoogleTest case
#
# Each label also names a target, tests_<label>, that builds every program of
# that label's tests and nothing else (the ThreadSanitizer stage of
# scripts/test builds tests_concurrency only).
#
# The one way a test is added with its labels. gtest_discover_tests passes a
# list given as a test property on unquoted, so a test would get only the
# first label; here the labels are set by a script that CTest runs right after
# the discovered tests are known (their names come in <target>_TESTS).
#
# Every test writes its journal of sensor writes and the settings its scans
# found into the build tree, never into the user's folders
# (ENVIRONMENT_MODIFICATION, so that a test's own ENVIRONMENT stays as given).
function(devicescanner_add_test target)
  set(journal "DEVICESCANNER_JOURNAL=set:${PROJECT_BINARY_DIR}/tests/journal.jsonl"
              "DEVICESCANNER_LAST_FOUND=set:${PROJECT_BINARY_DIR}/tests/last-found.json")
  cmake_parse_arguments(ARG "" "NAME;DISCOVERY_TIMEOUT" "LABELS;ARGS;PROPERTIES" ${ARGN})
  if(NOT ARG_LABELS)
    message(FATAL_ERROR "devicescanner_add_test(${target}): give at least one label")
  endif()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "devicescanner_add_test(${target}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  foreach(label ${ARG_LABELS})
    if(NOT TARGET tests_${label})
      add_custom_target(tests_${label})
    endif()
    add_dependencies(tests_${label} ${target})
  endforeach()

  if(ARG_NAME)
    add_test(NAME ${ARG_NAME} COMMAND ${target} ${ARG_ARGS})
    set_tests_properties(${ARG_NAME} PROPERTIES LABELS "${ARG_LABELS}" ${ARG_PROPERTIES})
    set_tests_properties(${ARG_NAME} PROPERTIES ENVIRONMENT_MODIFICATION "${journal}")
    return()
  endif()

  set(discovery NO_PRETTY_VALUES TEST_LIST ${target}_TESTS)
  if(ARG_DISCOVERY_TIMEOUT)
    list(APPEND discovery DISCOVERY_TIMEOUT ${ARG_DISCOVERY_TIMEOUT})
  endif()
  if(ARG_PROPERTIES)
    list(APPEND discovery PROPERTIES ${ARG_PROPERTIES})
  endif()
  gtest_discover_tests(${target} ${discovery})

  # Runs after the discovery's own script (TEST_INCLUDE_FILES keeps order).
  set(labels_script "${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake")
  file(WRITE "${labels_script}"
       "if(NOT \"\${${target}_TESTS}\" STREQUAL \"\")\n"
       "  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${ARG_LABELS}\"\n"
       "                      ENVIRONMENT_MODIFICATION \"${journal}\")\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_script}")
endfunction()
