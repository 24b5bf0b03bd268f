# add_qt_test(Name [SOURCES extra.cpp ...] [LIBS lib ...] [TIMEOUT seconds] [ENV VAR=value ...])
# One test executable Name from Name.cpp and one ctest entry that runs it
# under the offscreen platform with a fixed time zone and locale.
function(add_qt_test name)
    cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    add_executable(${name} ${name}.cpp ${T_SOURCES})
    target_link_libraries(${name} PRIVATE testsupport Qt6::Test ${T_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=Europe/Moscow;LANG=C.UTF-8;LC_ALL=C.UTF-8;${T_ENV}")
endfunction()
