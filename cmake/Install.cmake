# What `cmake --install` and the package put under the prefix: the programs, their manual
# pages and bash completions, and for the Qt program its menu entry, icon, AppStream metainfo
# and translations at the places a desktop looks for them.
include(GNUInstallDirs)

set(WEXLEY_APP_ID com.corvathterminal.WexleyTerm)

install(TARGETS wexleyctl cardsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/bash-completion/wexleyctl
              ${PROJECT_SOURCE_DIR}/data/bash-completion/cardsim
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
if(WEXLEY_MAN_PAGE_FILES)
    install(FILES ${WEXLEY_MAN_PAGE_FILES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

if(WEXLEY_BUILD_GUI)
    install(TARGETS wexleyterm RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${PROJECT_SOURCE_DIR}/data/${WEXLEY_APP_ID}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${PROJECT_SOURCE_DIR}/data/wexleyterm.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    configure_file(${PROJECT_SOURCE_DIR}/data/${WEXLEY_APP_ID}.metainfo.xml.in
                   ${PROJECT_BINARY_DIR}/data/${WEXLEY_APP_ID}.metainfo.xml @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/data/${WEXLEY_APP_ID}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    if(WEXLEY_QM_FILES)
        install(FILES ${WEXLEY_QM_FILES}
                DESTINATION ${CMAKE_INSTALL_DATADIR}/wexleyterm/translations)
    endif()
endif()
