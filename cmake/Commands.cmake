# add_command(NAME name ENTRY file GATEWAY files... LIBS libs...)
#
# Builds one command twice from the same sources:
#  - ${name}_host: an object library for our test host (tests link it);
#  - ${name}_mex:  the Octave module ${name}.mex (when BUILD_MODULES and Octave are
#    there), exporting only mexFunction and mexVersion;
#  - with MATLAB found (matlab_add_mex), the MATLAB module as well.
set(INTERFACE_SOURCES ${CMAKE_SOURCE_DIR}/interface/interf.cpp ${CMAKE_SOURCE_DIR}/interface/matrix.cpp)

if(BUILD_MODULES)
  find_program(MKOCTFILE mkoctfile)
  if(MKOCTFILE)
    execute_process(COMMAND ${MKOCTFILE} -p OCTINCLUDEDIR OUTPUT_VARIABLE OCT_INCLUDE_DIR
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${MKOCTFILE} -p OCTLIBDIR OUTPUT_VARIABLE OCT_LIB_DIR
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    message(STATUS "Octave MEX header: ${OCT_INCLUDE_DIR}")
  else()
    message(WARNING "mkoctfile not found: the Octave modules are not built")
  endif()
  find_package(Matlab QUIET COMPONENTS MX_LIBRARY)
endif()

# `modules`: every command's module and the help files beside them, nothing else
# (make demo builds this target alone).
add_custom_target(modules)

function(add_command)
  cmake_parse_arguments(C "" "NAME;ENTRY" "GATEWAY;LIBS" ${ARGN})
  add_library(${C_NAME}_host OBJECT ${C_ENTRY} ${C_GATEWAY} ${INTERFACE_SOURCES})
  target_link_libraries(${C_NAME}_host PUBLIC ${C_LIBS} testhost)

  if(BUILD_MODULES AND MKOCTFILE)
    add_library(${C_NAME}_mex MODULE ${C_ENTRY} ${C_GATEWAY} ${INTERFACE_SOURCES})
    target_compile_definitions(${C_NAME}_mex PRIVATE HOST_OCTAVE)
    target_include_directories(${C_NAME}_mex SYSTEM PRIVATE ${OCT_INCLUDE_DIR}/.. ${OCT_INCLUDE_DIR})
    target_link_libraries(${C_NAME}_mex PRIVATE ${C_LIBS})
    target_link_options(${C_NAME}_mex PRIVATE
      -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/module.map -Wl,-Bsymbolic)
    set_target_properties(${C_NAME}_mex PROPERTIES PREFIX "" SUFFIX ".mex" OUTPUT_NAME ${C_NAME}
      LIBRARY_OUTPUT_DIRECTORY ${MEX_OUTPUT_DIR}
      LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/module.map)
    add_dependencies(modules ${C_NAME}_mex)
  endif()

  if(Matlab_FOUND)
    matlab_add_mex(NAME ${C_NAME}_matlab MODULE SRC ${C_ENTRY} ${C_GATEWAY} ${INTERFACE_SOURCES}
                   OUTPUT_NAME ${C_NAME} LINK_TO ${C_LIBS} R2017b)
    target_compile_definitions(${C_NAME}_matlab PRIVATE HOST_MATLAB)
  endif()
endfunction()
