# Helpers that keep the per-module CMakeLists files short.
#
#   tolvane_library(NAME [UI] SOURCES a.cpp ... [DEPS target ...])
#       A static library of the application. UI libraries (Qt Widgets) are
#       left out when TOLVANE_BUILD_UI is off.
#   tolvane_test(NAME [UI] SOURCES a_test.cpp ... [DEPS target ...] [LABELS l ...])
#       A GoogleTest executable registered with CTest. Every test runs with a
#       private HOME and data folders (tests/support/test_env.cpp) and with
#       Qt's offscreen platform. UI tests get a QApplication from tests/support.
#   tolvane_discover_tests(NAME WORKING_DIRECTORY dir HOME dir LABELS l ...)
#       CTest's registration of a GoogleTest program built otherwise.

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

# Replaces the list named `sources` by files that each include up to
# TOLVANE_UNITY_BATCH of its sources, in their order. The includes are
# relative to the batch file, so that the same batch in another checkout is
# the same text and ccache can reuse what it compiled (CMake's own unity
# files name their sources by absolute path).
function(tolvane_batches name sources)
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/${name}_batches)
    set(out)
    set(text)
    set(count 0)
    set(batch 0)
    foreach(source IN LISTS ${sources})
        get_filename_component(path ${source} ABSOLUTE)
        file(RELATIVE_PATH relative ${dir} ${path})
        string(APPEND text "#include \"${relative}\"\n")
        math(EXPR count "${count} + 1")
        if(count EQUAL TOLVANE_UNITY_BATCH)
            file(CONFIGURE OUTPUT ${dir}/batch_${batch}.cpp CONTENT "${text}" @ONLY)
            list(APPEND out ${dir}/batch_${batch}.cpp)
            math(EXPR batch "${batch} + 1")
            set(text)
            set(count 0)
        endif()
    endforeach()
    if(count GREATER 0)
        file(CONFIGURE OUTPUT ${dir}/batch_${batch}.cpp CONTENT "${text}" @ONLY)
        list(APPEND out ${dir}/batch_${batch}.cpp)
    endif()
    set(${sources} ${out} PARENT_SCOPE)
endfunction()

function(tolvane_test name)
    cmake_parse_arguments(ARG "UI" "" "SOURCES;DEPS;LABELS" ${ARGN})
    if(ARG_UI AND NOT TOLVANE_BUILD_UI)
        return()
    endif()
    if(TOLVANE_UNITY_TESTS)
        tolvane_batches(${name} ARG_SOURCES)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    if(TOLVANE_TEST_PCH)
        # -pthread (_REENTRANT) as some dependencies bring it: the same in every
        # test and in the precompiled header, which g++ otherwise ignores.
        target_compile_options(${name} PRIVATE -pthread)
        if(ARG_UI)
            target_precompile_headers(${name} REUSE_FROM tolvane_test_pch_ui)
        else()
            target_precompile_headers(${name} REUSE_FROM tolvane_test_pch)
        endif()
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
    tolvane_discover_tests(${name} WORKING_DIRECTORY ${home} HOME ${home} LABELS ${ARG_LABELS})
endfunction()

# Registers the tests of a GoogleTest program with CTest as it lists them
# before a run, each with every one of the labels and with TOLVANE_TEST_HOME
# set to `HOME` (the test main points HOME, the XDG folders, TOLVANE_SETTINGS,
# TOLVANE_INDEX_DIR and TOLVANE_INDEX_ROOT below it).
#   tolvane_discover_tests(NAME WORKING_DIRECTORY dir HOME dir LABELS l ...)
function(tolvane_discover_tests name)
    cmake_parse_arguments(ARG "" "WORKING_DIRECTORY;HOME" "LABELS" ${ARGN})
    # The discovery passes its properties on as one flat list: a list value
    # keeps only its first entry, and the pairs after it come apart. So one
    # plain variable goes through it, and the labels are set afterwards on
    # the tests it listed.
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT ${TOLVANE_DISCOVERY_TIMEOUT}
        WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY}
        TEST_LIST ${name}_TESTS
        PROPERTIES ENVIRONMENT "TOLVANE_TEST_HOME=${ARG_HOME}")
    set(labels "${ARG_LABELS}")
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(CONFIGURE OUTPUT ${file} CONTENT [=[
foreach(test IN LISTS @name@_TESTS)
    set_tests_properties("${test}" PROPERTIES LABELS "@labels@")
endforeach()
]=] @ONLY)
    # Read by CTest after the discovery's own file, which defines the list.
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

# The precompiled headers every test program reuses (tolvane_test), made
# before any folder adds a test. A reused header must be built with the flags
# of its users: the compile options and Qt modules' definitions a model test
# and a UI test get.
function(tolvane_test_pch_targets)
    if(NOT TOLVANE_TEST_PCH)
        return()
    endif()
    set(pchs tolvane_test_pch)
    add_library(tolvane_test_pch OBJECT ${PROJECT_SOURCE_DIR}/tests/support/pch.cpp)
    target_link_libraries(tolvane_test_pch PRIVATE GTest::gtest Qt6::Core)
    target_precompile_headers(tolvane_test_pch PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/pch.h)
    if(TOLVANE_BUILD_UI AND TOLVANE_ALL_TESTS)
        list(APPEND pchs tolvane_test_pch_ui)
        add_library(tolvane_test_pch_ui OBJECT ${PROJECT_SOURCE_DIR}/tests/support/pch.cpp)
        target_link_libraries(tolvane_test_pch_ui PRIVATE GTest::gtest Qt6::Widgets)
        target_precompile_headers(tolvane_test_pch_ui PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/pch_ui.h)
    endif()
    foreach(pch IN LISTS pchs)
        target_include_directories(${pch} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
        target_compile_options(${pch} PRIVATE -pthread)
        set_target_properties(${pch} PROPERTIES AUTOMOC OFF)
        # Without a time stamp in clang's header, ccache can reuse what it built.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
            target_compile_options(${pch} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
        endif()
    endforeach()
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
