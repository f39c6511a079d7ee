# Helpers that keep the per-module CMakeLists files short.
#
#   tolvane_library(NAME [UI] SOURCES a.cpp ... [DEPS target ...])
#       A static library of the application. UI libraries (Qt Widgets) are
#       left out when TOLVANE_BUILD_UI is off.
#   tolvane_test(NAME [UI] SOURCES a_test.cpp ... [DEPS target ...] [LABELS l ...])
#       A GoogleTest executable registered with CTest. Every test runs with a
#       private HOME and data folders (tests/support/test_env.cpp) and with
#       Qt's offscreen platform. UI tests get a QApplication from tests/support.

# Listing a test program's tests can take long on a machine busy with other
# work; a listing that times out would leave its tests out of the run.
set(TOLVANE_DISCOVERY_TIMEOUT 600)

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
    if(TOLVANE_UNITY_TESTS)
        set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TOLVANE_UNITY_BATCH})
    endif()
    if(ARG_UI)
        target_link_libraries(${name} PRIVATE ${ARG_DEPS} tolvane_test_main_ui GTest::gtest GTest::gmock)
        list(APPEND ARG_LABELS ui)
    else()
        list(APPEND ARG_LABELS model)
        target_link_libraries(${name} PRIVATE ${ARG_DEPS} tolvane_test_main GTest::gtest GTest::gmock)
    endif()
    set(home ${CMAKE_BINARY_DIR}/test-home/${name})
    file(MAKE_DIRECTORY ${home})
    # One variable only: a list-valued ENVIRONMENT loses all but its first entry on
    # the way through test discovery. The test main points HOME, the XDG folders,
    # TOLVANE_SETTINGS and TOLVANE_INDEX_DIR below this folder.
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT ${TOLVANE_DISCOVERY_TIMEOUT}
        WORKING_DIRECTORY ${home}
        PROPERTIES LABELS "${ARG_LABELS}" ENVIRONMENT "TOLVANE_TEST_HOME=${home}")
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
