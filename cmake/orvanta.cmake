# The build of one extension module (orvanta_module) and the .pyi stubs of all of them (orvanta_stubs).
# CMakeLists.txt includes this file; tests/common/test_build_listing.py runs orvanta_module in script mode.

# orvanta_module(<module name> <subpath under cpp/ and src/orvanta/>)
# Builds every .cpp of cpp/<subpath>/ into the extension module orvanta.<dotted subpath>.
# List a module in CMakeLists.txt once its folder exists: a listed module without its folder or sources
# fails the build.
function(orvanta_module name subpath)
  if(NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/cpp/${subpath})
    message(FATAL_ERROR "orvanta_module(${name} ${subpath}): the folder cpp/${subpath} does not exist")
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cpp/${subpath}/*.cpp)
  if(NOT sources)
    message(FATAL_ERROR "orvanta_module(${name} ${subpath}): cpp/${subpath} holds no .cpp file")
  endif()
  nanobind_add_module(${name} NB_SHARED NOMINSIZE ${sources})
  target_link_libraries(${name} PRIVATE orvanta_common)
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  # The module's dotted name, which its log records carry (common/log.hpp).
  string(REPLACE "/" "." dotted ${subpath})
  target_compile_definitions(${name} PRIVATE ORVANTA_MODULE_NAME="orvanta.${dotted}")
  get_filename_component(destination ${subpath} DIRECTORY)
  install(TARGETS ${name} LIBRARY DESTINATION orvanta/${destination})
  # The installed module finds the nanobind runtime in the package folder, one level up per folder of its path.
  set(origin "$ORIGIN")
  string(REGEX MATCHALL "/" levels "${subpath}")
  foreach(level IN LISTS levels)
    string(APPEND origin "/..")
  endforeach()
  set_target_properties(${name} PROPERTIES INSTALL_RPATH "${origin}")
  # Every module gets its .pyi stub (orvanta_stubs below).
  set_property(GLOBAL APPEND PROPERTY ORVANTA_MODULE_TARGETS ${name})
  set_property(GLOBAL APPEND PROPERTY ORVANTA_MODULE_FILES "orvanta.${dotted}=$<TARGET_FILE:${name}>")
endfunction()

# The .pyi stubs of every listed module, made by nanobind's stub generator once all modules are built
# (they import each other when they load) and installed beside them; src/orvanta/py.typed marks the package
# as typed. cpp/<subpath>/stubs.pat adds what the generator cannot see (fields in the instance __dict__).
function(orvanta_stubs)
  get_property(targets GLOBAL PROPERTY ORVANTA_MODULE_TARGETS)
  get_property(files GLOBAL PROPERTY ORVANTA_MODULE_FILES)
  file(GLOB_RECURSE patterns CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cpp/stubs.pat)
  set(stamp ${CMAKE_BINARY_DIR}/stubs/.stamp)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/stubs)
  # Sanitized modules load only into a process that has the sanitizer runtime first.
  set(python ${Python_EXECUTABLE})
  if(ORVANTA_SANITIZE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                    OUTPUT_VARIABLE asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so
                    OUTPUT_VARIABLE cxx_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(python ${CMAKE_COMMAND} -E env "LD_PRELOAD=${asan_runtime} ${cxx_runtime}" ASAN_OPTIONS=detect_leaks=0
        ${Python_EXECUTABLE})
  endif()
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/stubs/orvanta
    COMMAND ${python} ${CMAKE_SOURCE_DIR}/scripts/stubgen.py --src ${CMAKE_SOURCE_DIR}/src
            --cpp ${CMAKE_SOURCE_DIR}/cpp --out ${CMAKE_BINARY_DIR}/stubs ${files}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${targets} ${patterns} ${CMAKE_SOURCE_DIR}/scripts/stubgen.py
    # Not the build folder: the generator puts its working folder on the import path, and a built module
    # there (queue) would hide the standard module of that name.
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/stubs
    COMMENT "Writing the .pyi stubs of the extension modules"
    VERBATIM)
  add_custom_target(orvanta_stubs ALL DEPENDS ${stamp})
  install(DIRECTORY ${CMAKE_BINARY_DIR}/stubs/orvanta DESTINATION . FILES_MATCHING PATTERN "*.pyi")
endfunction()
