# What `cmake --install` places, and the Debian package CPack builds from it.
include(GNUInstallDirs)

set(LINOVEX_DATA_DESTINATION ${CMAKE_INSTALL_DATADIR}/linovex)

# The programs (linovex holds the desktop when this build has it).
install(TARGETS linovex linovex-decode linovex-linesim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The core as a shared library for other programs: liblinovex.so.1 (the soname) and its links.
install(TARGETS linovex_shared LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

# Data the programs look up in PREFIX/share/linovex/: the scenarios in a folder of their own.
# The desktop's generated sounds go to share/linovex/sounds (src/app/desktop/CMakeLists.txt).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/scenarios/ DESTINATION ${LINOVEX_DATA_DESTINATION}/scenarios
        FILES_MATCHING PATTERN "*.frames")

# The manual pages carry the project's version.
foreach(page linovex linovex-decode linovex-linesim)
  configure_file(${PROJECT_SOURCE_DIR}/dist/man/${page}.1.in ${PROJECT_BINARY_DIR}/man/${page}.1 @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/man/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/dist/man/linovex-files.5 DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)

install(FILES ${PROJECT_SOURCE_DIR}/dist/linux/org.linovex.Linovex.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/dist/linux/org.linovex.Linovex.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/dist/linux/org.linovex.Linovex.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The headless monitor as a service of the user's systemd (`systemctl --user`). The unit names
# the program by its installed path, known only when installing (`--prefix`, CPack's /usr).
install(CODE "
  file(READ \"${PROJECT_SOURCE_DIR}/dist/linux/linovex-headless.service.in\" unit)
  string(REPLACE \"@LINOVEX_INSTALL_FULL_BINDIR@\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\" unit \"\${unit}\")
  file(WRITE \"${PROJECT_BINARY_DIR}/linovex-headless.service\" \"\${unit}\")
")
install(FILES ${PROJECT_BINARY_DIR}/linovex-headless.service DESTINATION lib/systemd/user)
