# Fails when a file of the reader's subsystems reaches past the platform's
# interfaces.
set(forbidden
  "#include <SDL" "#include \"SDL" "#include <png" "#include <xmp" "#include <zlib"
  "#include <fstream>" "#include <cstdio>" "#include <stdio.h>" "#include <iostream>"
  "#include <chrono>" "#include <thread>" "#include <ctime>" "#include <filesystem>"
  "#include <unistd.h>" "#include <fcntl.h>" "platform/virtual_pc.h" "platform/sound_kit_xmp.h"
  "fopen(" "printf(" "std::cout" "std::cerr" "getenv(" "system(")
set(failures "")
foreach(dir . shell issue screen input reading music)
  file(GLOB files ${ROOT}/src/reader/${dir}/*.h ${ROOT}/src/reader/${dir}/*.cc)
  foreach(f IN LISTS files)
    file(READ ${f} text)
    foreach(word IN LISTS forbidden)
      string(FIND "${text}" "${word}" at)
      if(NOT at EQUAL -1)
        list(APPEND failures "${f}: ${word}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures)
  string(REPLACE ";" "\n" failures "${failures}")
  message(FATAL_ERROR "the reader reaches past the platform:\n${failures}")
endif()
message(STATUS "the reader uses the platform's interfaces only")
