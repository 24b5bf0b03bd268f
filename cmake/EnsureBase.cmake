# Creates an empty database file at BASE with MAKEBASE, unless a file is there already.
if(EXISTS "${BASE}")
    return()
endif()
execute_process(COMMAND "${MAKEBASE}" "${BASE}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "Could not create ${BASE}")
endif()
