# What `cmake --install` puts under the prefix: the programs, their manual pages and bash
# completions, and for the Qt program its menu entry and icon at the XDG places a desktop looks
# for them.
include(GNUInstallDirs)

install(TARGETS wexleyctl cardsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/bash-completion/wexleyctl
              ${PROJECT_SOURCE_DIR}/data/bash-completion/cardsim
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
if(WEXLEY_MAN_PAGE_FILES)
    install(FILES ${WEXLEY_MAN_PAGE_FILES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

if(WEXLEY_BUILD_GUI)
    install(TARGETS wexleyterm RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${PROJECT_SOURCE_DIR}/data/wexleyterm.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${PROJECT_SOURCE_DIR}/data/wexleyterm.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
