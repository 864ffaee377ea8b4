# libxmp's player built from Debian's source of the library, for the native
# build (src/platform/xmp/CMakeLists.txt) and the web build
# (src/frontend/web/wasm/CMakeLists.txt) alike: the same sources, the same
# settings and the one loader table of xmp_formats.c, so no other loader of
# the library is reachable from the reader or the tools.
#
# foliant_libxmp(TARGET SOURCE_DIR) adds the static library TARGET from the
# unpacked source SOURCE_DIR (`./dev xmp-source` prints it). Its users get
# <xmp.h> from the source's include/ folder.
set(FOLIANT_LIBXMP_TABLE ${CMAKE_CURRENT_LIST_DIR}/xmp_formats.c)

function(foliant_libxmp target source_dir)
  if(NOT EXISTS ${source_dir}/include/xmp.h OR NOT EXISTS ${source_dir}/src/loaders/mod_load.c)
    message(FATAL_ERROR "no libxmp source in '${source_dir}': `./dev xmp-source` fetches "
                        "Debian's and prints its folder")
  endif()
  set(_x ${source_dir}/src)
  # The player as libxmp's own Makefile lists it (less its Windows file),
  # and of its loaders only the ones the table names and their helpers.
  add_library(${target} STATIC
    ${_x}/virtual.c ${_x}/period.c ${_x}/player.c ${_x}/read_event.c ${_x}/dataio.c
    ${_x}/misc.c ${_x}/mkstemp.c ${_x}/md5.c ${_x}/lfo.c ${_x}/scan.c ${_x}/control.c
    ${_x}/med_extras.c ${_x}/filter.c ${_x}/effects.c ${_x}/mixer.c ${_x}/mix_all.c
    ${_x}/load_helpers.c ${_x}/load.c ${_x}/hio.c ${_x}/hmn_extras.c ${_x}/extras.c
    ${_x}/smix.c ${_x}/memio.c ${_x}/tempfile.c ${_x}/mix_paula.c
    ${_x}/loaders/common.c ${_x}/loaders/sample.c
    ${_x}/loaders/xm_load.c ${_x}/loaders/mod_load.c ${_x}/loaders/flt_load.c
    ${FOLIANT_LIBXMP_TABLE})
  # What libxmp's configure finds on a Debian system, for a static library
  # without its depackers (gzip, bzip2, ... archives) or ProWizard's
  # converters: a module reaches the loaders as it is.
  target_compile_definitions(${target} PRIVATE
    BUILDING_STATIC _REENTRANT LIBXMP_NO_DEPACKERS LIBXMP_NO_PROWIZARD
    HAVE_ALLOCA_H HAVE_DIRENT_H HAVE_MKSTEMP HAVE_FNMATCH HAVE_UMASK HAVE_ROUND HAVE_POWF)
  target_include_directories(${target} PRIVATE ${_x}/loaders ${_x})
  target_include_directories(${target} SYSTEM PUBLIC ${source_dir}/include)
  # The library's code is not this project's to keep warning-free.
  target_compile_options(${target} PRIVATE -w)
  if(NOT EMSCRIPTEN)
    target_link_libraries(${target} PUBLIC m)
  endif()
endfunction()
