# Makes one manual page (cmake -P): the scdoc source with the version and, in place of
# @EXIT_STATUS@, the exit statuses the program's own --help lists, so the two never differ.
#   -DPROGRAM=... -DSOURCE=x.1.scd -DOUTPUT=x.1.gz -DVERSION=... -DSCDOC=... -DGZIP=...
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --help exited ${status}")
endif()
string(FIND "${help}" "\nexit status:\n" at)
if(at EQUAL -1)
    message(FATAL_ERROR "${PROGRAM} --help lists no exit status")
endif()
string(SUBSTRING "${help}" ${at} -1 help)
string(REPLACE "\n" ";" lines "${help}")
set(table "")
foreach(line IN LISTS lines)
    if(line MATCHES "^ +([0-9]+)  (.+)$")
        string(APPEND table "*${CMAKE_MATCH_1}*\n\t${CMAKE_MATCH_2}\n\n")
    endif()
endforeach()

file(READ ${SOURCE} page)
string(REPLACE "@VERSION@" "${VERSION}" page "${page}")
string(REPLACE "@EXIT_STATUS@\n" "${table}" page "${page}")
file(WRITE ${OUTPUT}.scd "${page}")
execute_process(COMMAND ${SCDOC} INPUT_FILE ${OUTPUT}.scd OUTPUT_FILE ${OUTPUT}.roff
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "scdoc failed on ${SOURCE}")
endif()
# -n: no name or time stamp in the file, so the same page makes the same bytes.
execute_process(COMMAND ${GZIP} -9 -n -c ${OUTPUT}.roff OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${OUTPUT}.roff")
endif()
