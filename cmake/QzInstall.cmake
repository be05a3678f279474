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

# The manual pages, compressed as Debian installs them (gzip -n: no name or time inside, so the same
# page gives the same bytes), the AppStream metadata and qztool's bash completion.
find_program(GZIP_PROGRAM gzip)
function(qz_install_manual_page page)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/${page} ${PROJECT_BINARY_DIR}/packaging/${page} @ONLY)
  if(GZIP_PROGRAM)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/${page}.gz
      COMMAND ${GZIP_PROGRAM} -9nkf ${PROJECT_BINARY_DIR}/packaging/${page}
      DEPENDS ${PROJECT_BINARY_DIR}/packaging/${page} VERBATIM)
    add_custom_target(qz_manual_${page} ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/${page}.gz)
    install(FILES ${PROJECT_BINARY_DIR}/packaging/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    install(FILES ${PROJECT_BINARY_DIR}/packaging/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endfunction()

if(TARGET quorvane-zt)
  qz_install_manual_page(quorvane-zt.1)
  configure_file(packaging/quorvane-zt.metainfo.xml.in
                 ${PROJECT_BINARY_DIR}/packaging/${QZ_APPSTREAM_ID}.metainfo.xml @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/${QZ_APPSTREAM_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

if(TARGET qztool)
  qz_install_manual_page(qztool.1)
  install(FILES packaging/qztool.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME qztool)
  # The picture software centres show: a synthesised survey through the "Fit All" waterfall, rendered by
  # the program itself (scripts/package.sh builds it beside the package).
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/quorvane-zt-screenshot.png
    COMMAND qztool synth ${PROJECT_BINARY_DIR}/packaging/screenshot.xtf --lines 5000 --samples 1200 --seed 7
    COMMAND qztool render ${PROJECT_BINARY_DIR}/packaging/screenshot.xtf
            -o ${PROJECT_BINARY_DIR}/packaging/quorvane-zt-screenshot.png
            --size ${QZ_SCREENSHOT_WIDTH}x${QZ_SCREENSHOT_HEIGHT} --colormap Sepia
    COMMAND ${CMAKE_COMMAND} -E rm -f ${PROJECT_BINARY_DIR}/packaging/screenshot.xtf
    DEPENDS qztool VERBATIM)
  add_custom_target(qz_screenshot DEPENDS ${PROJECT_BINARY_DIR}/packaging/quorvane-zt-screenshot.png)
endif()
