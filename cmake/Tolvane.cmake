# Helpers that keep the per-module CMakeLists files short.
#
#   tolvane_library(NAME [UI] SOURCES a.cpp ... [DEPS target ...])
#       A static library of the application. UI libraries (Qt Widgets) are
#       left out when TOLVANE_BUILD_UI is off.
#   tolvane_test(NAME [UI] SOURCES a_test.cpp ... [DEPS target ...] [LABELS l ...])
#       A GoogleTest executable registered with CTest. Every test runs with a
#       private HOME and data folders under the build tree, and with Qt's
#       offscreen platform. UI tests get a QApplication from tests/support.

function(tolvane_library name)
    cmake_parse_arguments(ARG "UI" "" "SOURCES;DEPS" ${ARGN})
    if(ARG_UI AND NOT TOLVANE_BUILD_UI)
        return()
    endif()
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

function(tolvane_test name)
    cmake_parse_arguments(ARG "UI" "" "SOURCES;DEPS;LABELS" ${ARGN})
    if(ARG_UI AND NOT TOLVANE_BUILD_UI)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    if(ARG_UI)
        target_link_libraries(${name} PRIVATE ${ARG_DEPS} tolvane_test_main_ui GTest::gtest GTest::gmock)
        list(APPEND ARG_LABELS ui)
    else()
        list(APPEND ARG_LABELS model)
        target_link_libraries(${name} PRIVATE ${ARG_DEPS} tolvane_test_main GTest::gtest GTest::gmock)
    endif()
    set(home ${CMAKE_BINARY_DIR}/test-home/${name})
    file(MAKE_DIRECTORY ${home})
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        WORKING_DIRECTORY ${home}
        PROPERTIES
            LABELS "${ARG_LABELS}"
            ENVIRONMENT "HOME=${home};XDG_DATA_HOME=${home}/.local/share;XDG_CACHE_HOME=${home}/.cache;XDG_CONFIG_HOME=${home}/.config;XDG_RUNTIME_DIR=${home}/run;TOLVANE_SETTINGS=${home}/data;TOLVANE_INDEX_DIR=${home}/index;QT_QPA_PLATFORM=offscreen;TOLVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# Adds every immediate subfolder of the current folder that holds a CMakeLists.txt.
function(tolvane_add_subfolders)
    file(GLOB children CONFIGURE_DEPENDS LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT children)
    foreach(child IN LISTS children)
        if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()
