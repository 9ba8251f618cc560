# Run at test time by CTest: lists the suites of one GoogleTest executable and adds CTest tests for
# them. Plain headless suites run a few to a process, neighbours in the listing together (a Wine
# process start costs about half a CPU second, and a GUI suite's first window more): a batch takes
# suites until it holds BATCH_TESTS tests or BATCH_SUITES suites, and is named after its first and
# last suite. Suites on screen, with the local download server or with a store of their own run
# one to a process.
#   -D EXE=... -D EMULATOR=... -D OUT=... -D FILTER=... -D SUFFIX=... -D SCREEN=0|1 -D PREFIX=...
#   -D SERVER_STATE=...   suites named *LocalServer run with the local download server (that folder)
#   -D STORE_STATE=...    suites named *WizardStore run, one at a time, with a download server of their
#                         own (that folder), whose store they fill themselves
execute_process(COMMAND ${EMULATOR} ${EXE} --gtest_list_tests --gtest_filter=${FILTER}
                OUTPUT_VARIABLE listing RESULT_VARIABLE rc TIMEOUT 300)
if(NOT rc EQUAL 0)
  file(WRITE ${OUT} "add_test(${PREFIX}listing-failed${SUFFIX} false)\n")
  message(WARNING "Listing the tests of ${EXE} failed: ${rc}")
  return()
endif()
string(REPLACE "\r" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(BATCH_TESTS 40)
set(BATCH_SUITES 10)
set(script "")
set(batch "")        # suites of the batch being filled
set(batch_tests 0)
set(suite "")        # the suite whose tests are being counted
set(suite_tests 0)

# Adds the test of one suite or a batch of suites.
function(qal_suite_test suites)
  list(GET suites 0 first)
  list(GET suites -1 last)
  string(REPLACE "/" "_" name ${first})
  if(NOT first STREQUAL last)
    string(REPLACE "/" "_" last_name ${last})
    set(name "${name}..${last_name}")
  endif()
  set(f "")
  foreach(s IN LISTS suites)
    if(f)
      string(APPEND f ":")
    endif()
    if(SCREEN AND s MATCHES "OnScreen")
      # Every test of a suite named so is on screen, whatever its own name.
      string(APPEND f "${s}.*")
    elseif(SCREEN)
      string(APPEND f "${s}.*OnScreen*")
    else()
      string(APPEND f "${s}.*")
    endif()
  endforeach()
  if(NOT SCREEN)
    string(APPEND f "-*OnScreen*")
  endif()
  set(t "${PREFIX}${name}${SUFFIX}")
  string(APPEND script "add_test([=[${t}]=] ${EMULATOR} [=[${EXE}]=] [=[--gtest_filter=${f}]=])\n")
  string(APPEND script "set_tests_properties([=[${t}]=] PROPERTIES TIMEOUT 300)\n")
  if(SCREEN)
    string(APPEND script "set_tests_properties([=[${t}]=] PROPERTIES ENVIRONMENT QAL_SCREEN=1 LABELS screen)\n")
  elseif(first MATCHES "LocalServer$" AND SERVER_STATE)
    string(APPEND script "set_tests_properties([=[${t}]=] PROPERTIES FIXTURES_REQUIRED download_server ENVIRONMENT [=[QAL_DOWNLOAD_SERVER=${SERVER_STATE}]=] LABELS net)\n")
  elseif(first MATCHES "WizardStore$" AND STORE_STATE)
    # One at a time and a minute or more each: they start among the first (COST), or their chain
    # is the run's last minutes.
    string(APPEND script "set_tests_properties([=[${t}]=] PROPERTIES FIXTURES_REQUIRED wizard_store RESOURCE_LOCK wizard_store ENVIRONMENT [=[QAL_DOWNLOAD_SERVER=${STORE_STATE}]=] LABELS net COST 2000)\n")
  endif()
  set(script "${script}" PARENT_SCOPE)
endfunction()

function(qal_flush_batch)
  if(batch)
    qal_suite_test("${batch}")
  endif()
  set(script "${script}" PARENT_SCOPE)
  set(batch "" PARENT_SCOPE)
  set(batch_tests 0 PARENT_SCOPE)
endfunction()

# Places the suite counted last: alone, or in the batch.
function(qal_place_suite)
  if(NOT suite)
    return()
  endif()
  if(SCREEN OR (suite MATCHES "LocalServer$" AND SERVER_STATE) OR (suite MATCHES "WizardStore$" AND STORE_STATE))
    qal_suite_test("${suite}")
  else()
    list(APPEND batch ${suite})
    math(EXPR batch_tests "${batch_tests} + ${suite_tests}")
    list(LENGTH batch n)
    if(batch_tests GREATER_EQUAL BATCH_TESTS OR n GREATER_EQUAL BATCH_SUITES)
      qal_flush_batch()
    endif()
  endif()
  set(script "${script}" PARENT_SCOPE)
  set(batch "${batch}" PARENT_SCOPE)
  set(batch_tests ${batch_tests} PARENT_SCOPE)
endfunction()

foreach(line IN LISTS lines)
  # Suite lines stand at the start and end with "."; test names are indented.
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.( .*)?$")
    qal_place_suite()
    set(suite ${CMAKE_MATCH_1})
    set(suite_tests 0)
  elseif(line MATCHES "^  [A-Za-z0-9_/]")
    math(EXPR suite_tests "${suite_tests} + 1")
  endif()
endforeach()
qal_place_suite()
qal_flush_batch()
file(WRITE ${OUT} "${script}")
