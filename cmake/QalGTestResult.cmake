# What a run of a GoogleTest program must print to pass: its summary of passed tests (at least one
# passed or skipped: a filter that matches nothing is a stale list, not a pass), and neither a
# failed test nor a crash report (tests/TestMain.cpp). A process that ends halfway, whatever its exit
# code, has printed no summary and fails.
set(QAL_GTEST_PASSED [=[\[  PASSED  \] [1-9][0-9]* tests?\.|\[  SKIPPED \] [1-9][0-9]* tests?,]=])
set(QAL_GTEST_FAILED [=[\[  FAILED  \]|Crash: exception]=])
