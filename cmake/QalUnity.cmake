# Unity builds: the C/C++ sources of every library and program of this tree compile in batches of
# about QAL_UNITY_BATCH_FILES files, one translation unit per batch. A batch holds files of one
# folder only (sorted by name, the folder's files spread evenly over its batches), so a file added
# to a folder regroups that folder alone, and the files a batch shares names with are its neighbours.
# A batch pays for its headers once, so big batches cut the build from scratch (the CI's time): the
# framework's 41 sources took 97 CPU s in batches of 8, 60 s of 16 and 47 s of 32; the data grid's
# 56 parts 121 s in batches of 16 and 92 s of 32.
# A target marked QAL_UNITY_ACROSS_FOLDERS batches all its files together instead (sorted by path,
# folder by folder): its sources must not share file-local names across folders. kvlib's library is:
# its 175 sources took 227 CPU s in 17 folder batches and 188 s in 6 batches of 32 (side by side).
# The framework's library is too: 106 CPU s in 12 folder batches, 87 s in 4 (side by side). So are the
# framework's tests, compiled unoptimised: 303 CPU s in 16 folder batches, 164 s in 3 (most of their
# folders hold a few files, and each batch paid for the framework's headers again). kvlib's tests,
# unoptimised, gain little: 426 CPU s in 10 batches, 421 s in 6 (side by side, a loaded machine).
# A file compiles on its own when its folder's CMakeLists.txt says so, with the reason:
#   set_source_files_properties(Foo.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)  # why
# -DQAL_UNITY=OFF builds every file alone (to find which file of a batch fails).
option(QAL_UNITY "Compile the sources in unity batches" ON)
set(QAL_UNITY_BATCH_FILES 32 CACHE STRING "Files per unity batch")

# Batches the sources of TARGET (a target defined in this tree).
function(qal_unity_target target)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
    return()
  endif()
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  get_target_property(across ${target} QAL_UNITY_ACROSS_FOLDERS)
  set(folders)
  foreach(src IN LISTS sources)
    if(src MATCHES "\\$<" OR NOT src MATCHES "\\.(cpp|cc|cxx|c)$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE path)
    get_source_file_property(skip ${path} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
    if(skip)
      continue()
    endif()
    if(across)
      set(folder ${dir})
    else()
      cmake_path(GET path PARENT_PATH folder)
    endif()
    string(MAKE_C_IDENTIFIER "${folder}" key)
    if(NOT DEFINED files_${key})
      list(APPEND folders ${folder})
    endif()
    list(APPEND files_${key} ${path})
  endforeach()
  foreach(folder IN LISTS folders)
    string(MAKE_C_IDENTIFIER "${folder}" key)
    set(files ${files_${key}})
    list(SORT files)
    list(LENGTH files n)
    math(EXPR batches "(${n} + ${QAL_UNITY_BATCH_FILES} - 1) / ${QAL_UNITY_BATCH_FILES}")
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${folder})
    if(rel STREQUAL "")
      set(rel top)
    endif()
    string(MAKE_C_IDENTIFIER "${rel}" name)
    set(i 0)
    foreach(path IN LISTS files)
      math(EXPR batch "${i} * ${batches} / ${n}")
      set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${name}_${batch})
      math(EXPR i "${i} + 1")
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # A batch includes its files, so GCC takes a class of one of them for a header's and warns when
  # the class holds a type of that file's anonymous namespace: true of no file compiled alone.
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endfunction()

# Batches every target defined under DIR and its subfolders, except those outside this source tree
# (GoogleTest) and those marked QAL_NO_UNITY.
function(qal_unity_directory dir)
  get_directory_property(targets DIRECTORY ${dir} BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(src_dir ${target} SOURCE_DIR)
    get_target_property(opt_out ${target} QAL_NO_UNITY)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${src_dir}" inside)
    if(inside AND NOT opt_out)
      qal_unity_target(${target})
    endif()
  endforeach()
  get_directory_property(subdirs DIRECTORY ${dir} SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    qal_unity_directory(${sub})
  endforeach()
endfunction()
