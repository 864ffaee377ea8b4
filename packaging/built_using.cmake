# Run by CPack after it made the .deb (CPACK_POST_BUILD_SCRIPTS): CPack's
# DEB generator has no Built-Using field, so the package is unpacked, the
# field naming the Debian sources built into its programs
# (CPACK_FOLIANT_BUILT_USING) is added to its control file before the
# description, and the package is built again with dpkg-deb, owned by root
# as CPack makes it.
if(NOT CPACK_FOLIANT_BUILT_USING)
  return()
endif()
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb --raw-extract ${deb} ${tree} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-deb cannot unpack ${deb}")
  endif()
  file(READ ${tree}/DEBIAN/control control)
  if(NOT control MATCHES "\nBuilt-Using:")
    string(REPLACE "\nDescription:" "\nBuilt-Using: ${CPACK_FOLIANT_BUILT_USING}\nDescription:"
           control "${control}")
    file(WRITE ${tree}/DEBIAN/control "${control}")
  endif()
  execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip --build ${tree} ${deb}
                  OUTPUT_QUIET RESULT_VARIABLE failed)
  file(REMOVE_RECURSE ${tree})
  if(failed)
    message(FATAL_ERROR "dpkg-deb cannot build ${deb} again")
  endif()
endforeach()
