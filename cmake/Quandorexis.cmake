# Helpers shared by the folders' CMakeLists.

# qx_library(<name> <folder>): a static library of every .cpp in <folder>
# (sub-folders included), headers found from the project root.
function(qx_library name folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${PROJECT_SOURCE_DIR}/${folder}/*.cpp")
  list(FILTER sources EXCLUDE REGEX "/widgets/")
  if(NOT sources)
    set(sources "${PROJECT_SOURCE_DIR}/cmake/empty.cpp")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
endfunction()

# qx_tests(<name> <folder> <libraries...>): one GoogleTest executable of every
# .cpp in tests/<folder>; each test runs as its own CTest case with a fresh
# HOME and XDG folders (made by the test main) and the offscreen Qt platform.
function(qx_tests name folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE qx_testsupport ${ARGN})
  gtest_discover_tests(${name}
    WORKING_DIRECTORY "${PROJECT_BINARY_DIR}"
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()
