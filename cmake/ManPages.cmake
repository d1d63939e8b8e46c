# The manual pages, made from docs/man/*.scd at build time (scdoc) and installed compressed to
# share/man/man1. Each program's --help gives its page's exit statuses.
find_program(SCDOC scdoc REQUIRED)
find_program(GZIP gzip REQUIRED)

set(WEXLEY_MAN_PAGE_FILES "")
foreach(program IN ITEMS wexleyctl cardsim wexleyterm)
    if(NOT TARGET ${program})
        continue()
    endif()
    set(page ${PROJECT_BINARY_DIR}/man/${program}.1.gz)
    set(source ${PROJECT_SOURCE_DIR}/docs/man/${program}.1.scd)
    add_custom_command(
        OUTPUT ${page}
        COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DSOURCE=${source}
                -DOUTPUT=${page} -DVERSION=${PROJECT_VERSION} -DSCDOC=${SCDOC} -DGZIP=${GZIP}
                -P ${PROJECT_SOURCE_DIR}/cmake/MakeManPage.cmake
        DEPENDS ${source} ${program} ${PROJECT_SOURCE_DIR}/cmake/MakeManPage.cmake
        COMMENT "Manual page ${program}(1)"
        VERBATIM)
    list(APPEND WEXLEY_MAN_PAGE_FILES ${page})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${WEXLEY_MAN_PAGE_FILES})
