# What `cmake --install` places, and the Debian package CPack builds from it.
include(GNUInstallDirs)

set(LINOVEX_DATA_DESTINATION ${CMAKE_INSTALL_DATADIR}/linovex)

# The programs; a front end that this build does not have is left out.
foreach(program linovex linovex-decode linovex-linesim linovex-desktop)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# The core as a shared library for other programs: liblinovex.so.1 (the soname) and its links.
install(TARGETS linovex_shared LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

# Data the programs look up in PREFIX/share/linovex/: sounds and language files beside each
# other (the program folder's layout), the scenarios in a folder of their own.
file(GLOB LINOVEX_SOUND_FILES ${PROJECT_SOURCE_DIR}/data/sounds/*.wav)
file(GLOB LINOVEX_LANGUAGE_FILES ${PROJECT_SOURCE_DIR}/data/lang/*.LX)
install(FILES ${LINOVEX_SOUND_FILES} ${LINOVEX_LANGUAGE_FILES} DESTINATION ${LINOVEX_DATA_DESTINATION})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/scenarios/ DESTINATION ${LINOVEX_DATA_DESTINATION}/scenarios
        FILES_MATCHING PATTERN "*.frames")

install(FILES ${PROJECT_SOURCE_DIR}/dist/man/linovex.1
              ${PROJECT_SOURCE_DIR}/dist/man/linovex-decode.1
              ${PROJECT_SOURCE_DIR}/dist/man/linovex-linesim.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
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
