cmake_minimum_required(VERSION 3.22)
# Fails when the reader's built library needs a symbol that neither it nor
# the platform's interfaces define and that is not on the allow-list: a
# call to the C library's files, clock, console or exit, or to a front end,
# shows here whatever its spelling in the source.
#   -DNM=nm -DREADER=libfoliant_reader.a -DINTERFACE=libfoliant_platform_interface.a
#   -DALLOW=allowed_symbols.txt
foreach(var NM READER INTERFACE ALLOW)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_symbols: -D${var}=... is missing")
  endif()
endforeach()

execute_process(COMMAND ${NM} -C --defined-only ${READER} ${INTERFACE}
  OUTPUT_VARIABLE defined_out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "check_symbols: ${NM} failed on ${READER} ${INTERFACE}")
endif()
execute_process(COMMAND ${NM} -A -C -u ${READER} OUTPUT_VARIABLE undefined_out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "check_symbols: ${NM} failed on ${READER}")
endif()

# The defined names, one a line, between newlines for an exact search.
string(REGEX REPLACE "(^|\n)[0-9a-fA-F]* *[A-Za-z] " "\\1" defined "\n${defined_out}\n")

file(STRINGS ${ALLOW} allow_lines)
set(patterns "")
foreach(line IN LISTS allow_lines)
  if(NOT line MATCHES "^#" AND NOT line STREQUAL "")
    list(APPEND patterns "${line}")
  endif()
endforeach()

string(REPLACE "\n" ";" undefined_lines "${undefined_out}")
set(failures "")
set(checked 0)
foreach(line IN LISTS undefined_lines)
  # archive:object:                 U name
  if(NOT line MATCHES "^.*\\.a:([^:]+): +U (.+)$")
    continue()
  endif()
  set(object "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  math(EXPR checked "${checked} + 1")
  string(FIND "${defined}" "\n${name}\n" at)
  if(NOT at EQUAL -1)
    continue()
  endif()
  set(allowed FALSE)
  foreach(pattern IN LISTS patterns)
    if(name MATCHES "${pattern}")
      set(allowed TRUE)
      break()
    endif()
  endforeach()
  if(NOT allowed)
    list(APPEND failures "${name} (used by ${object})")
  endif()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "check_symbols: ${NM} listed no undefined symbols in ${READER}")
endif()
if(failures)
  list(REMOVE_DUPLICATES failures)
  string(REPLACE ";" "\n  " failures "${failures}")
  message(FATAL_ERROR "the reader's library needs symbols outside the reader and the platform's interfaces:\n  ${failures}")
endif()
message(STATUS "the reader's library needs only its own symbols, the platform's interfaces and the allowed run time (${checked} references)")
