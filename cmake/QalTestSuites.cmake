# Run at test time by CTest: lists the tests of one GoogleTest executable once and adds CTest tests
# for them: those whose full name holds "OnScreen" run on a screen (CTest names ending in ".screen"),
# the rest headless. Plain headless suites run a few to a process, neighbours in the listing together
# (a Wine process start costs about half a CPU second, and a GUI suite's first window more): a batch
# takes suites until it holds BATCH_TESTS tests or BATCH_SUITES suites, and is named after its first
# and last suite. Suites on screen, with the local download server and in ALONE_SUITES run one to a
# process; those with a store of their own one test to a process (each test runs the wizard whole: a
# suite of them would be the run's longest entry), spread over STORE_CHAINS chains.
#   -D EXE=... -D EMULATOR=... -D OUT=... -D PREFIX=... -D TIMEOUT=seconds
#   -D SERVER_STATE=...   suites named *LocalServer run with the local download server (that folder)
#   -D STORE_STATE=... -D STORE_CHAINS=N
#                         suites named *WizardStore run with a download server whose store they
#                         fill themselves: N servers (folders STORE_STATE-1..N), each with a chain
#                         of tests that run one at a time
include(${CMAKE_CURRENT_LIST_DIR}/QalGTestResult.cmake)
# A listing only reads the program: a start that Wine lost beside the other programs' listings (rare,
# on a loaded machine) is made again, up to three in all, and a listing that still fails leaves a
# test that shows why.
foreach(attempt 1 2 3)
  execute_process(COMMAND ${EMULATOR} ${EXE} --gtest_list_tests
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc TIMEOUT 300)
  if(rc EQUAL 0 AND listing MATCHES "\n  ")
    break()
  endif()
  message(WARNING "Listing the tests of ${EXE} failed (attempt ${attempt}): ${rc}\n${errors}")
  if(NOT rc MATCHES "^[0-9]+$")
    break()  # a time-out or a program that cannot start: the same again
  endif()
endforeach()
if(NOT rc EQUAL 0 OR NOT listing MATCHES "\n  ")
  file(WRITE ${OUT}.reason "Listing the tests of ${EXE} failed: ${rc}\n${errors}\n${listing}\n")
  file(WRITE ${OUT} "add_test(${PREFIX}listing-failed ${CMAKE_COMMAND} -E cat [=[${OUT}.reason]=])
set_tests_properties(${PREFIX}listing-failed PROPERTIES WILL_FAIL TRUE)\n")
  return()
endif()
string(REPLACE "\r" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
# Each process more costs its start and its first windows (some half a CPU second): the headless
# kvlib and framework batches took 181-202 CPU-s on two cores in 101 processes at 30 tests or 8
# suites, 171-175 in 54 at 60 or 16, 162 in 37 at 90 or 24; the last made 45-60 s batches of the
# grid suites, which are slow ones, beside the run's others.
set(BATCH_TESTS 60)
set(BATCH_SUITES 16)
# Suites that run alone: each test starts and stops real Wine services, and with its neighbours the
# suite made the longest batch of the run.
set(ALONE_SUITES QalServices)
set(script "")
set(store_tests "")  # the tests of the suites named *WizardStore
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
    if(s MATCHES "\\.")
      # One test of a suite.
      string(APPEND f "${s}")
    elseif(SCREEN AND s MATCHES "OnScreen")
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
  string(APPEND script "set_tests_properties([=[${t}]=] PROPERTIES TIMEOUT ${TIMEOUT} PASS_REGULAR_EXPRESSION [=[${QAL_GTEST_PASSED}]=] FAIL_REGULAR_EXPRESSION [=[${QAL_GTEST_FAILED}]=])\n")
  if(SCREEN)
    string(APPEND script "set_tests_properties([=[${t}]=] PROPERTIES ENVIRONMENT QAL_SCREEN=1 LABELS screen)\n")
  elseif(first MATCHES "LocalServer$" AND SERVER_STATE)
    string(APPEND script "set_tests_properties([=[${t}]=] PROPERTIES FIXTURES_REQUIRED download_server ENVIRONMENT [=[QAL_DOWNLOAD_SERVER=${SERVER_STATE}]=] LABELS net)\n")
    if(first MATCHES "^Qal")
      # The wizard's suites add rules to the shared server and count its answers, which any change
      # of the rules starts again: one at a time, or one's rule undoes the other's.
      string(APPEND script "set_tests_properties([=[${t}]=] PROPERTIES RESOURCE_LOCK download_server_rules)\n")
    endif()
  elseif(first MATCHES "WizardStore(\\.|$)" AND STORE_STATE)
    # Placed on a chain once all are known.
    set(store_tests ${store_tests} ${t} PARENT_SCOPE)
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

# About how long each store test takes (seconds, in a full run on 8 cores); a test not named here
# counts 10. Only the chains' balance depends on it.
set(store_test_seconds
    QalUpdateWizardStore.UpdateOfVersion50KeepingTheCustomForms=33
    QalUpdateWizardStore.UpdateOfVersion50ReplacingTheCustomForms=33
    QalUpdateWizardStore.UpdateOfVersion50WithoutHalvex=30
    QalUpdateWizardStore.AServiceACutUpdateWasStoppingRunsAgainAfterTheNextUpdate=25
    QalDemoWizardStore.NewInstallationAndUpdateOfVersion50=21
    QalDemoWizardStore.NewInstallationAndUpdateOfVersion60=21
    QalInstallWizardStore.ServerInstallationOfVersion60=20
    QalInstallWizardStore.ServerInstallationOfVersion50=18
    QalInstallWizardStore.AStepThatDidNotDoItsWorkKeepsTheSuccessBoxAway=18
    QalUpdateWizardStore.UpdateOfVersion60ThatCannotWriteAFile=18
    QalInstallWizardStore.FailureRemovesTheHalfMadeFolderOnlyWhileNothingLastingChanged=17
    QalInstallWizardStore.ClientInstallationOfVersion50=16
    QalInstallWizardStore.ClientInstallationOfVersion60=13
    QalInstallWizardStore.DatabaseServerThatDoesNotStartEndsTheInstallation=12
    QalInstallWizardStore.ThirtyTwoBitSystemGoesOnWithoutTheDatabaseServer=12
    QalProgramWizardStore.ADatabaseSetUpCutAtAnyStepIsCompletedByTheUpdateOrSaid=20
    QalUpdateWizardStore.TheUpdateStartsOnlyWhatRunsAndSaysWhatIsLeftOfTheDatabaseServer=14
    QalProgramWizardStore.AnUpdateCutDuringItsBackupOrCopyLeavesNothingOfItsOwn=12
    QalUpdateWizardStore.UpdateWhosePackageIsMissingStartsTheServicesAgain=11
    QalInstallWizardStore.DotNetInstallerStartsDirectlyInItsFolder=10
    QalInstallWizardStore.FolderChangedDuringTheRunIsNotFollowed=10
    QalProgramWizardStore.ServerInstallationDrivenThroughItsWindows=8
    QalUpdateWizardStore.APackageNamingWhatWindowsCannotUseEndsEitherRoad=6
    QalInstallWizardStore.RefusesAnExistingProductFolder=5
    QalUpdateWizardStore.UpdateOfAWrongFolderChangesNothing=3)

# Spreads the store tests over the chains, longest first, each onto the chain with the least so far:
# a chain's tests run one at a time against its own server (RESOURCE_LOCK), the chains side by side.
# They start among the first (COST, longest first), or the longest chain is the run's last minutes.
function(qal_place_store_tests)
  if(NOT store_tests)
    return()
  endif()
  if(NOT STORE_CHAINS GREATER 0)
    set(STORE_CHAINS 1)
  endif()
  set(keyed "")
  foreach(t IN LISTS store_tests)
    set(seconds 10)
    foreach(entry IN LISTS store_test_seconds)
      string(REPLACE "=" ";" pair ${entry})
      list(GET pair 0 name)
      if(t STREQUAL "${PREFIX}${name}")
        list(GET pair 1 seconds)
      endif()
    endforeach()
    # Zero-padded, so that a text sort is a numeric one.
    math(EXPR key "100000 + ${seconds}")
    list(APPEND keyed "${key}|${t}")
  endforeach()
  list(SORT keyed ORDER DESCENDING)
  foreach(c RANGE 1 ${STORE_CHAINS})
    set(sum_${c} 0)
  endforeach()
  foreach(entry IN LISTS keyed)
    string(FIND "${entry}" "|" bar)
    string(SUBSTRING "${entry}" 0 ${bar} key)
    math(EXPR seconds "${key} - 100000")
    math(EXPR bar "${bar} + 1")
    string(SUBSTRING "${entry}" ${bar} -1 t)
    set(chain 1)
    foreach(c RANGE 1 ${STORE_CHAINS})
      if(sum_${c} LESS sum_${chain})
        set(chain ${c})
      endif()
    endforeach()
    math(EXPR sum_${chain} "${sum_${chain}} + ${seconds}")
    math(EXPR cost "2000 + ${seconds}")
    string(APPEND script "set_tests_properties([=[${t}]=] PROPERTIES FIXTURES_REQUIRED wizard_store_${chain} RESOURCE_LOCK wizard_store_${chain} ENVIRONMENT [=[QAL_DOWNLOAD_SERVER=${STORE_STATE}-${chain};QAL_WIZARD_CHAIN=${chain}]=] LABELS net COST ${cost})\n")
  endforeach()
  set(script "${script}" PARENT_SCOPE)
endfunction()

# Places the suite counted last: alone, or in the batch.
function(qal_place_suite)
  if(NOT suite)
    return()
  endif()
  list(FIND ALONE_SUITES "${suite}" alone)
  if(NOT SCREEN AND suite MATCHES "WizardStore$" AND STORE_STATE)
    foreach(test IN LISTS tests_of_${suite})
      if(NOT "${suite}.${test}" MATCHES "OnScreen")
        qal_suite_test("${suite}.${test}")
      endif()
    endforeach()
  elseif(NOT SCREEN AND alone GREATER -1)
    # The batch before it ends there, so that the suites after it batch with their usual neighbours.
    qal_flush_batch()
    qal_suite_test("${suite}")
  elseif(SCREEN OR (suite MATCHES "LocalServer$" AND SERVER_STATE) OR (suite MATCHES "WizardStore$" AND STORE_STATE))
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
  set(store_tests "${store_tests}" PARENT_SCOPE)
  set(batch "${batch}" PARENT_SCOPE)
  set(batch_tests ${batch_tests} PARENT_SCOPE)
endfunction()

# The suites in listing order, with how many of their tests run headless and on screen.
set(suites "")
set(headless_counts "")
set(screen_counts "")
set(suite "")
foreach(line IN LISTS lines)
  # Suite lines stand at the start and end with "."; test names are indented.
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.( .*)?$")
    if(suite)
      list(APPEND suites ${suite})
      list(APPEND headless_counts ${headless})
      list(APPEND screen_counts ${screen})
    endif()
    set(suite ${CMAKE_MATCH_1})
    set(headless 0)
    set(screen 0)
  elseif(line MATCHES "^  ([A-Za-z0-9_/]+)")
    list(APPEND tests_of_${suite} ${CMAKE_MATCH_1})
    if("${suite}.${CMAKE_MATCH_1}" MATCHES "OnScreen")
      math(EXPR screen "${screen} + 1")
    else()
      math(EXPR headless "${headless} + 1")
    endif()
  endif()
endforeach()
if(suite)
  list(APPEND suites ${suite})
  list(APPEND headless_counts ${headless})
  list(APPEND screen_counts ${screen})
endif()

list(LENGTH suites n_suites)
foreach(SCREEN 0 1)
  if(SCREEN)
    set(SUFFIX ".screen")
    set(counts ${screen_counts})
  else()
    set(SUFFIX "")
    set(counts ${headless_counts})
  endif()
  set(batch "")
  set(batch_tests 0)
  if(n_suites GREATER 0)
    math(EXPR last "${n_suites} - 1")
    foreach(i RANGE ${last})
      list(GET suites ${i} suite)
      list(GET counts ${i} suite_tests)
      if(suite_tests GREATER 0)
        qal_place_suite()
      endif()
    endforeach()
  endif()
  qal_flush_batch()
endforeach()
qal_place_store_tests()
file(WRITE ${OUT} "${script}")
