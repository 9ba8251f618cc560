# A syntax-only compile that the build runs and a test reads back, so that it is paid for once.
#   cmake -D MODE=build|test -D STAMP=FILE -P QalSyntaxCheck.cmake -- COMPILER ARGS... SOURCE
# Freshness is judged by content, never by file times (a header put back with an old time by cp -p,
# tar or rsync -t is as changed as any): both modes preprocess SOURCE first, and the key of a check
# is a digest of the command, the compiler's version, this script and the preprocessed text, which
# holds every byte the compile reads. The compile then reads that very text, so a file changed
# meanwhile cannot pass under a key it was not checked with.
# build: runs at every build; compiles only where STAMP does not hold the key, and writes the key to
#   STAMP once the compile passed (a failure fails the build, naming the header, and leaves no
#   STAMP).
# test: passes at once where STAMP holds the key; otherwise compiles now, as the build would.
cmake_minimum_required(VERSION 3.25)
set(command)
set(after_dashes OFF)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(after_dashes)
    list(APPEND command "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(after_dashes ON)
  endif()
endforeach()
list(LENGTH command count)
if(count LESS 2 OR NOT STAMP OR NOT MODE MATCHES "^(build|test)$")
  message(FATAL_ERROR "usage: cmake -D MODE=build|test -D STAMP=FILE -P QalSyntaxCheck.cmake -- COMPILER ARGS... SOURCE")
endif()
string(JOIN " " shown ${command})
list(GET command 0 compiler)

# The preprocessed text, a file of this mode's own (the test may run while a build does).
set(text ${STAMP}.${MODE}.ii)
execute_process(COMMAND ${command} -E -o ${text} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE ${text})
  if(MODE STREQUAL "build")
    file(REMOVE ${STAMP})
  endif()
  message(FATAL_ERROR "failed (preprocessing): ${shown}")
endif()
execute_process(COMMAND ${compiler} --version OUTPUT_VARIABLE version ERROR_VARIABLE version)
file(SHA256 ${CMAKE_CURRENT_LIST_FILE} script)
file(SHA256 ${text} preprocessed)
string(SHA256 key "${shown}\n${version}\n${script}\n${preprocessed}")

set(stamped)
if(EXISTS ${STAMP})
  file(READ ${STAMP} stamped)
  string(STRIP "${stamped}" stamped)
endif()
if(stamped STREQUAL key)
  file(REMOVE ${text})
  if(MODE STREQUAL "test")
    message(STATUS "Passed in the build (${STAMP}), over the same preprocessed text, command and compiler")
  endif()
  return()
endif()
if(MODE STREQUAL "test")
  if(stamped)
    message(STATUS "Changed since the build's compile: its preprocessed text, command or compiler")
  else()
    message(STATUS "No compile of the build passed for it")
  endif()
endif()

# The compile of the text just digested: the source's own language options stand before it, and
# the text is read as preprocessed.
list(REMOVE_AT command -1)
execute_process(COMMAND ${command} -fsyntax-only -x c++-cpp-output ${text} RESULT_VARIABLE rc)
file(REMOVE ${text})
if(NOT rc EQUAL 0)
  if(MODE STREQUAL "build")
    file(REMOVE ${STAMP})
  endif()
  message(FATAL_ERROR "failed: ${shown}")
endif()
if(MODE STREQUAL "build")
  file(WRITE ${STAMP}.new "${key}\n")
  file(RENAME ${STAMP}.new ${STAMP})
else()
  message(STATUS "Passed, compiled now")
endif()
