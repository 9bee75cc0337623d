# What `cmake --install` places, and the Debian packages CPack builds from it. Rules without a
# COMPONENT land in the linovex package (CMAKE_INSTALL_DEFAULT_COMPONENT_NAME, top CMakeLists.txt).
include(GNUInstallDirs)

# Man pages and Debian changelogs are installed compressed as Debian wants them; -n leaves the
# name and time out of the header, so the same text always gives the same bytes.
find_program(LINOVEX_GZIP gzip REQUIRED)
function(linovex_gzip input output)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${input})
  execute_process(COMMAND ${LINOVEX_GZIP} -9n -c ${input} OUTPUT_FILE ${output} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${input}: ${failed}")
  endif()
endfunction()

set(LINOVEX_DATA_DESTINATION ${CMAKE_INSTALL_DATADIR}/linovex)

# The programs (linovex holds the desktop when this build has it).
install(TARGETS linovex linovex-decode linovex-linesim linovex-report RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The monitor's CAPI process: started by the monitor only, so out of the search path.
install(TARGETS linovex-capi-child RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/linovex)

# The core as a shared library for other programs: liblinovex.so.1 (the soname) in a package of
# its own, named after the soname as Debian wants. The liblinovex.so link is for linking only and
# stays out of the packages.
install(TARGETS linovex_shared LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        COMPONENT liblinovex1 NAMELINK_COMPONENT devel)

# Data the programs look up in PREFIX/share/linovex/: the scenarios in a folder of their own.
# The desktop's generated sounds go to share/linovex/sounds (src/app/desktop/CMakeLists.txt).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/scenarios/ DESTINATION ${LINOVEX_DATA_DESTINATION}/scenarios
        FILES_MATCHING PATTERN "*.frames")

# The example programs on call events (README, the handbook), ready to name in [Hooks].
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/hooks/ DESTINATION ${LINOVEX_DATA_DESTINATION}/hooks
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
        FILES_MATCHING PATTERN "*.sh")

# The manual pages carry the project's version.
foreach(page linovex linovex-decode linovex-linesim linovex-report)
  configure_file(${PROJECT_SOURCE_DIR}/dist/man/${page}.1.in ${PROJECT_BINARY_DIR}/man/${page}.1 @ONLY)
  linovex_gzip(${PROJECT_BINARY_DIR}/man/${page}.1 ${PROJECT_BINARY_DIR}/man/${page}.1.gz)
  install(FILES ${PROJECT_BINARY_DIR}/man/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
linovex_gzip(${PROJECT_SOURCE_DIR}/dist/man/linovex-files.5 ${PROJECT_BINARY_DIR}/man/linovex-files.5.gz)
install(FILES ${PROJECT_BINARY_DIR}/man/linovex-files.5.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)

# Each package's copyright and Debian changelog in its share/doc folder.
linovex_gzip(${PROJECT_SOURCE_DIR}/dist/debian/changelog ${PROJECT_BINARY_DIR}/changelog.Debian.gz)
foreach(package linovex liblinovex1)
  install(FILES ${PROJECT_SOURCE_DIR}/dist/debian/copyright ${PROJECT_BINARY_DIR}/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${package})
endforeach()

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
