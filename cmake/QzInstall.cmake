# `cmake --install` of the viewer (qztool installs itself from tools/), with the desktop entry, the icon and the MIME types
# that let a desktop open .qsn, .qsf, .xtf, .jsf, .sl2 and .sl3 files with the viewer.
include(GNUInstallDirs)

if(TARGET quorvane-zt)
  # The desktop entry and the MIME types carry the product name of project().
  configure_file(res/quorvane-zt.desktop.in ${PROJECT_BINARY_DIR}/res/quorvane-zt.desktop @ONLY)
  configure_file(res/quorvane-zt-mime.xml.in ${PROJECT_BINARY_DIR}/res/quorvane-zt-mime.xml @ONLY)
  install(TARGETS quorvane-zt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_BINARY_DIR}/res/quorvane-zt.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES res/icons/quorvane-zt.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${PROJECT_BINARY_DIR}/res/quorvane-zt-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
          RENAME quorvane-zt.xml)
  # Refresh the desktop's caches for a direct install; a package (DESTDIR set) leaves it to its triggers.
  install(CODE [[
    if(NOT DEFINED ENV{DESTDIR} OR "$ENV{DESTDIR}" STREQUAL "")
      find_program(QZ_UPDATE_MIME update-mime-database)
      find_program(QZ_UPDATE_DESKTOP update-desktop-database)
      if(QZ_UPDATE_MIME)
        execute_process(COMMAND ${QZ_UPDATE_MIME} "${CMAKE_INSTALL_PREFIX}/share/mime" RESULT_VARIABLE ignored)
      endif()
      if(QZ_UPDATE_DESKTOP)
        execute_process(COMMAND ${QZ_UPDATE_DESKTOP} "${CMAKE_INSTALL_PREFIX}/share/applications"
                        RESULT_VARIABLE ignored)
      endif()
    endif()
  ]])
endif()
