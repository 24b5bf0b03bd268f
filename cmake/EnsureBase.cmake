# Makes BASE's folder a portable programs' folder: the marker .portable beside
# it, and an empty database file at BASE made with MAKEBASE. What is there
# already is left as it is.
get_filename_component(folder "${BASE}" DIRECTORY)
if(NOT EXISTS "${folder}/.portable")
    file(TOUCH "${folder}/.portable")
endif()
if(EXISTS "${BASE}")
    return()
endif()
execute_process(COMMAND "${MAKEBASE}" "${BASE}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "Could not create ${BASE}")
endif()
