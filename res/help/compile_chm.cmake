# Compiles zarn.chm: cmake -DCHMCMD=... -DPROJECT_FILE=.../zarn.hhp -DOUTPUT=.../zarn.chm -P compile_chm.cmake
#
# chmcmd writes "Compiled file" relative to the folder it runs in, so it runs
# in the output's folder and the project must name the output's file name.
# It leaves a 0-byte file behind when it aborts, and only warns about a page
# that names a missing file or anchor; each of these fails the build here, so
# a broken help file never looks up to date.
foreach(var CHMCMD PROJECT_FILE OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "compile_chm.cmake needs -D${var}=...")
  endif()
endforeach()

get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
get_filename_component(output_name "${OUTPUT}" NAME)

file(STRINGS "${PROJECT_FILE}" compiled_line REGEX "^Compiled file=")
string(REGEX REPLACE "^Compiled file=" "" compiled_name "${compiled_line}")
string(STRIP "${compiled_name}" compiled_name)
if(NOT compiled_name STREQUAL output_name)
  message(FATAL_ERROR "${PROJECT_FILE} compiles \"${compiled_name}\", not \"${output_name}\"")
endif()

file(REMOVE "${OUTPUT}")
execute_process(
  COMMAND "${CHMCMD}" "${PROJECT_FILE}"
  WORKING_DIRECTORY "${output_dir}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
set(log "${out}${err}")

set(failure "")
if(NOT status EQUAL 0)
  set(failure "chmcmd exited with ${status}")
elseif(NOT EXISTS "${OUTPUT}")
  set(failure "chmcmd wrote no ${output_name}")
else()
  file(SIZE "${OUTPUT}" size)
  if(size EQUAL 0)
    set(failure "chmcmd left ${output_name} empty")
  elseif(log MATCHES "couldn't find it on disk|Error:")
    set(failure "a page refers to a file or anchor that does not exist")
  endif()
endif()

if(failure)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "${failure}:\n${log}")
endif()
