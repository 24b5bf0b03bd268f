# Read by cpack once per generator: the .deb packs the whole system install
# under /usr (its autostart entry under /etc, hence DESTDIR); the archive
# packs the portable component alone, in one folder named after it.
if(CPACK_GENERATOR STREQUAL "DEB")
    if(NOT CPACK_MORVANE_AUTOSTART_DIR STREQUAL "/etc/xdg/autostart")
        message(FATAL_ERROR "The .deb needs a build configured with -DCMAKE_INSTALL_PREFIX=/usr (tools/package.sh)")
    endif()
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_SET_DESTDIR ON)
elseif(CPACK_GENERATOR STREQUAL "TGZ")
    list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 buildDir)
    set(CPACK_INSTALL_CMAKE_PROJECTS "${buildDir};Morvane;portable;/")
    set(CPACK_PACKAGING_INSTALL_PREFIX /)
    set(CPACK_PACKAGE_FILE_NAME ${CPACK_ARCHIVE_FILE_NAME_PORTABLE})
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
    set(CPACK_SET_DESTDIR OFF)
endif()
