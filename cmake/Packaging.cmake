# What `cmake --install` puts where, and the packages CPack makes from it:
# on Linux a .deb with a desktop entry and the icon; on Windows the programs,
# the resources and what the window loads (ui/CMakeLists.txt) in one folder,
# from which scripts/package makes the zip and the installer.

include(GNUInstallDirs)

if(WIN32)
  set(DEVICESCANNER_BIN_DIR .)
else()
  set(DEVICESCANNER_BIN_DIR ${CMAKE_INSTALL_BINDIR})
endif()

foreach(program devicescanner devicescanner-cli)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${DEVICESCANNER_BIN_DIR})
  endif()
endforeach()
# A tool for bench work without a sensor; Linux only (pseudo-terminals).
if(TARGET virtual-sensor)
  install(TARGETS virtual-sensor RUNTIME DESTINATION ${DEVICESCANNER_BIN_DIR})
endif()

if(WIN32)
  # Looked up next to the program before the compiled-in copies.
  install(FILES resources/corvanaSmall1.gif resources/DeviceScannerIcon.ico DESTINATION .)
else()
  install(FILES packaging/devicescanner.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  # The icon as the desktop needs it (PNG), made from the .ico at build time.
  set(icon_png ${CMAKE_BINARY_DIR}/devicescanner.png)
  add_custom_command(OUTPUT ${icon_png}
    COMMAND python3 ${PROJECT_SOURCE_DIR}/packaging/ico-to-png.py ${PROJECT_SOURCE_DIR}/resources/DeviceScannerIcon.ico
            48 ${icon_png}
    DEPENDS ${PROJECT_SOURCE_DIR}/resources/DeviceScannerIcon.ico ${PROJECT_SOURCE_DIR}/packaging/ico-to-png.py
    VERBATIM)
  add_custom_target(devicescanner_icon ALL DEPENDS ${icon_png})
  install(FILES ${icon_png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps)
endif()

set(CPACK_PACKAGE_NAME devicescanner)
set(CPACK_PACKAGE_VENDOR "Corvana Sensors AG")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Finds the Modbus RTU settings of a sensor on a serial port")
set(CPACK_PACKAGE_CONTACT "Corvana Sensors AG <service@corvana.invalid>")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
# Shared-library dependencies from the programs themselves (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
