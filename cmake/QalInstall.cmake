# Linking a tree that is already built: `cmake --install BUILD --prefix DIR` puts the libraries'
# headers under DIR/include, the three libraries and the family's resource object under DIR/lib,
# the package file under DIR/lib/cmake/Qal, and the toolchain file and the scripts that install
# the packages and run a program under Wine under DIR/share/qal, so that a program says
# find_package(Qal), links Qal::kvlib, Qal::htmllabel or Qal::framework and is built and run with
# the installed copy alone (docs/using-the-libraries.md). The component "Qal" is all of it.
include(CMakePackageConfigHelpers)

# The tests' tree (the build type CI, tools/build.sh) holds libraries optimised lightly, for CI's
# time: installed, they would be what a program's Release links. The install says so.
install(CODE [=[
if(CMAKE_INSTALL_CONFIG_NAME STREQUAL "CI")
  message(WARNING "Qal: this tree is the tests' build (build type CI, -O1): its libraries are not optimised as a "
                  "Release is. Configure a tree of your own with -DCMAKE_BUILD_TYPE=Release and install that "
                  "(docs/using-the-libraries.md).")
endif()
]=] COMPONENT Qal)

foreach(library framework htmllabel kvlib)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${library}/ DESTINATION include/${library} COMPONENT Qal
          FILES_MATCHING PATTERN "*.h")
endforeach()
install(TARGETS framework htmllabel kvlib EXPORT QalTargets ARCHIVE DESTINATION lib COMPONENT Qal)
# (One object, which kvlib's interface names at this place.)
install(FILES $<TARGET_OBJECTS:kvlib_resources> DESTINATION lib/qal RENAME KvLib.res.obj COMPONENT Qal)
install(EXPORT QalTargets NAMESPACE Qal:: DESTINATION lib/cmake/Qal COMPONENT Qal)
# The toolchain file names the run script as ../tools/wine-run.sh beside it, as in the tree.
install(FILES ${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake DESTINATION share/qal/cmake COMPONENT Qal)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/wine-run.sh ${PROJECT_SOURCE_DIR}/tools/wine-prefix.sh
                 ${PROJECT_SOURCE_DIR}/tools/with-xvfb.sh ${PROJECT_SOURCE_DIR}/tools/install-deps.sh
        DESTINATION share/qal/tools COMPONENT Qal)

file(WRITE ${PROJECT_BINARY_DIR}/QalConfig.cmake [=[
# The Qal libraries: Qal::framework, Qal::htmllabel and Qal::kvlib, for 64-bit Windows with
# MinGW-w64 (configure with the tree's toolchain file, cmake/mingw-w64.cmake, or one like it).
include(CMakeFindDependencyMacro)
set(ZLIB_USE_STATIC_LIBS ON)
find_dependency(ZLIB)
include(${CMAKE_CURRENT_LIST_DIR}/QalTargets.cmake)
]=])
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QalConfigVersion.cmake VERSION 1.0
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QalConfig.cmake ${PROJECT_BINARY_DIR}/QalConfigVersion.cmake
        DESTINATION lib/cmake/Qal COMPONENT Qal)
