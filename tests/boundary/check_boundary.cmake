# What the symbol check cannot see: a reader file that includes a host
# library's header (whose inline code leaves no symbol of its own) or
# reaches out of the reader's include path by a relative path.
set(forbidden
  "#include <SDL" "#include \"SDL" "#include <png" "#include <xmp" "#include <zlib"
  "#include \"../")
set(failures "")
file(GLOB_RECURSE files ${ROOT}/src/reader/*.h ${ROOT}/src/reader/*.cc)
foreach(f IN LISTS files)
  file(READ ${f} text)
  foreach(word IN LISTS forbidden)
    string(FIND "${text}" "${word}" at)
    if(NOT at EQUAL -1)
      list(APPEND failures "${f}: ${word}")
    endif()
  endforeach()
endforeach()
if(NOT files)
  message(FATAL_ERROR "no reader sources under ${ROOT}/src/reader")
endif()
if(failures)
  string(REPLACE ";" "\n" failures "${failures}")
  message(FATAL_ERROR "the reader reaches past the platform:\n${failures}")
endif()
message(STATUS "the reader includes no host library's header")
