# The Debian package, made by CPack (`cmake --build build --target package`):
# wexleyterm_<version>_<arch>.deb with what `cmake --install` puts under /usr. The version is
# project()'s; the dependencies are read from the programs by dpkg-shlibdeps.
if(NOT WEXLEY_BUILD_GUI)
    return()
endif()

set(WEXLEY_PACKAGE_MAINTAINER
    "Corvath Terminal <maintainers@users.noreply.c-seed-2f9673cd.example>"
    CACHE STRING "The package's Maintainer field")

# Debian wants a copyright file and a changelog in the package's doc folder.
set(doc ${PROJECT_BINARY_DIR}/package-doc)
file(WRITE ${doc}/copyright
     "WexleyTerm\n\n${WEXLEY_LEGAL_COPYRIGHT}\n\n"
     "The sources state no licence terms; ask Corvath Terminal before redistributing.\n")
execute_process(COMMAND date -R -u -d ${WEXLEY_RELEASE_DATE} OUTPUT_VARIABLE release_date
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(WRITE ${doc}/changelog
     "wexleyterm (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
     "  * Release ${PROJECT_VERSION}.\n\n"
     " -- ${WEXLEY_PACKAGE_MAINTAINER}  ${release_date}\n")
add_custom_command(OUTPUT ${doc}/changelog.gz
                   COMMAND gzip -9 -n -c ${doc}/changelog > ${doc}/changelog.gz
                   DEPENDS ${doc}/changelog)
add_custom_target(package_doc ALL DEPENDS ${doc}/changelog.gz)
install(FILES ${doc}/copyright ${doc}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/wexleyterm)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wexleyterm)
# All four parts: CPack would take only the first three.
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Corvath Terminal")
set(CPACK_PACKAGE_CONTACT ${WEXLEY_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${WEXLEY_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "terminal for controller cards on a serial bus
WexleyTerm is a desktop terminal for show and animation controller cards
that share one serial bus: it shows what the cards print, sends them keys,
asks their status, drives their configuration menus, sends show commands,
searches the bus, downloads card files and captures what arrives. A bus
across the network is reached through an RFC 2217 server such as ser2net.
.
The package also holds wexleyctl, the card link from the command line,
and cardsim, a simulated bus of cards on a pseudo-terminal.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The one dependency no program links: Qt loads its platform plugins at run time, and
# without them no window opens. dpkg-shlibdeps adds the libraries to it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS ser2net)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The build's umask must not reach the package.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
