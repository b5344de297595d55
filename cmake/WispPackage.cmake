# `cpack` (scripts/package) makes a Debian package of what the install puts
# in place, for /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wisp)
set(CPACK_PACKAGE_VENDOR "wisp")
set(CPACK_PACKAGE_CONTACT "wisp developers <wisp@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Remote logging for C++ applications: library, headers, broker")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_STRIP_FILES ON)
# Libraries linked in are found by dpkg-shlibdeps; libzmq is loaded at run
# time and the headers need fmt's, so those are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libzmq5, libfmt-dev")
include(CPack)
