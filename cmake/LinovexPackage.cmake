# The Debian package: `cpack -G DEB` in the build folder, from the install rules.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME linovex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Linovex team")
set(CPACK_PACKAGE_CONTACT "The Linovex team <team@linovex.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ISDN call monitor for the D-channel trace of CAPI 2.0 drivers")
set(CPACK_PACKAGE_DESCRIPTION
    "Linovex follows the calls on ISDN lines through the D-channel trace of a CAPI 2.0 driver: call log, decoded trace, captures that Wireshark reads, sounds and a premium-rate alarm. It places and takes no calls.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps finds what the programs link (the C++ run time, libpcap, the Qt libraries of the
# desktop); libcapi20 is loaded at run time, so it is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcapi20-3")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "tshark | wireshark")
# liblinovex.so.1: a shlibs file and the ldconfig trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
include(CPack)
