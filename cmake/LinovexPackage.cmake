# The Debian packages: `cpack -G DEB` in the build folder, from the install rules' components.
# linovex holds the programs and their data; liblinovex1 the shared library, named after its
# soname. The component devel (the liblinovex.so link) is not packaged.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL linovex liblinovex1)
set(CPACK_PACKAGE_NAME linovex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Linovex team")
set(CPACK_PACKAGE_CONTACT "The Linovex team <team@linovex.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://linovex.org/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The Debian revision: dist/debian/changelog's newest entry is ${PROJECT_VERSION}-this.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SOURCE linovex)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps finds what the programs link (the C++ run time, libpcap, the Qt libraries of the
# desktop).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_LINOVEX_PACKAGE_NAME linovex)
set(CPACK_DEBIAN_LINOVEX_PACKAGE_SECTION comm)
# libcapi20 is loaded at run time, so it is named here.
set(CPACK_DEBIAN_LINOVEX_PACKAGE_DEPENDS "libcapi20-3")
set(CPACK_DEBIAN_LINOVEX_PACKAGE_SUGGESTS "tshark | wireshark")
set(CPACK_DEBIAN_LINOVEX_DESCRIPTION "ISDN call monitor for the D-channel trace of CAPI 2.0 drivers
Linovex follows the calls on ISDN lines through the D-channel trace of a
CAPI 2.0 driver: call log, decoded trace, captures that Wireshark reads,
sounds and a premium-rate alarm. It places and takes no calls.
.
The desktop monitor sits in the system tray; the headless monitor runs as
a systemd user service. linovex-decode replays recorded traces and
linovex-linesim plays a CAPI driver for tests.")

set(CPACK_DEBIAN_LIBLINOVEX1_PACKAGE_NAME liblinovex1)
set(CPACK_DEBIAN_LIBLINOVEX1_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBLINOVEX1_DESCRIPTION "ISDN call monitor - shared helpers
The core of the Linovex ISDN call monitor as a shared library: the
decoding of the D-channel, the phone book, the language store and the
file and text helpers, exported as C functions for other programs.")
# A shlibs file and the ldconfig trigger. CPack also writes postinst and postrm calling ldconfig
# for a library in /usr/lib (lintian: maintscript-calls-ldconfig, a warning); they are redundant
# beside the trigger and harmless.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_LIBLINOVEX1_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/dist/debian/liblinovex1/triggers)
include(CPack)
