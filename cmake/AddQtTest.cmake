# add_qt_test(Name [SOURCES extra.cpp ...] [LIBS lib ...] [TIMEOUT seconds] [ENV VAR=value ...] [DATA])
# One test executable Name from Name.cpp and one ctest entry that runs it
# under the offscreen platform with a fixed time zone and locale. DATA: a
# test of the data layer, linked with no Qt Gui or Widgets at all.
function(add_qt_test name)
    cmake_parse_arguments(T "DATA" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    add_executable(${name} ${name}.cpp ${T_SOURCES})
    if(T_DATA)
        target_link_libraries(${name} PRIVATE testdata Qt6::Test ${T_LIBS})
    else()
        target_link_libraries(${name} PRIVATE testsupport Qt6::Test ${T_LIBS})
    endif()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=Europe/Moscow;LANG=C.UTF-8;LC_ALL=C.UTF-8;${T_ENV}")
endfunction()

# add_data_test(Name ...): add_qt_test for a test of the data layer.
function(add_data_test name)
    add_qt_test(${name} DATA ${ARGN})
endfunction()
