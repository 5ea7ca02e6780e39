# One logic library and one views library per subsystem folder. Sources are picked up by
# folder so adding a file needs no CMake edit: *.cpp directly in src/<name>/ (and any
# sub-folder except views/) go to pellora_<name>; src/<name>/views/ goes to pellora_<name>_views.

set(PELLORA_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)

function(pellora_warnings target)
    target_compile_options(${target} PRIVATE ${PELLORA_WARNINGS})
    if(PELLORA_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# The executable sets the app's start-up defaults (OpenMP waiting, huge heap pages) before the
# libraries load: the object with its pre-initialiser sits in pellora_base, which the linker would
# leave out, as nothing calls it.
function(pellora_start_defaults target)
    target_link_libraries(${target} PRIVATE pellora_base)
    target_link_options(${target} PRIVATE "LINKER:-u,pellora_start_defaults_at_load")
endfunction()

# With Ninja, AUTOMOC reruns only when files it already knows change, not when a CONFIGURE_DEPENDS
# glob finds a new header: a new Q_OBJECT class would then link without its moc code. When a
# target's source list changes, its AUTOMOC stamp is removed so the next build runs moc again.
function(pellora_autogen_follows_sources target)
    get_target_property(sources ${target} SOURCES)
    set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
    set(previous "")
    if(EXISTS ${list_file})
        file(READ ${list_file} previous)
    endif()
    if(NOT previous STREQUAL "${sources}")
        file(WRITE ${list_file} "${sources}")
        file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    endif()
endfunction()

# pellora_subsystem(<name> [LOGIC_DEPS ...] [VIEW_DEPS ...])
function(pellora_subsystem name)
    cmake_parse_arguments(ARG "" "" "LOGIC_DEPS;VIEW_DEPS" ${ARGN})
    set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${name})
    file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
    set(logic_sources "")
    set(view_sources "")
    foreach(f IN LISTS all_sources)
        file(RELATIVE_PATH rel ${dir} ${f})
        if(rel MATCHES "^views/")
            list(APPEND view_sources ${f})
        elseif(rel MATCHES "^modules/")
            # Built as modules opened on first use (src/CMakeLists.txt), not into the library.
        elseif(NOT rel STREQUAL "main.cpp")
            list(APPEND logic_sources ${f})
        endif()
    endforeach()

    set_property(GLOBAL APPEND PROPERTY PELLORA_SUBSYSTEMS ${name})
    set(lib pellora_${name})
    add_library(${lib} STATIC ${logic_sources} ${CMAKE_CURRENT_SOURCE_DIR}/base/Empty.cpp)
    target_include_directories(${lib} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${lib} PUBLIC Qt6::Core Qt6::Gui ${ARG_LOGIC_DEPS})
    pellora_warnings(${lib})
    pellora_autogen_follows_sources(${lib})

    add_library(${lib}_views STATIC ${view_sources} ${CMAKE_CURRENT_SOURCE_DIR}/base/Empty.cpp)
    target_link_libraries(${lib}_views PUBLIC ${lib} Qt6::Widgets ${ARG_VIEW_DEPS})
    # Every views library may use the shared widgets of base/views (icons, flow layout).
    if(NOT name STREQUAL "base")
        target_link_libraries(${lib}_views PUBLIC pellora_base_views)
    endif()
    pellora_warnings(${lib}_views)
    pellora_autogen_follows_sources(${lib}_views)
endfunction()

# pellora_gtest(<subsystem> <name> SOURCES ... DEPS ...): one GoogleTest executable,
# each test registered with CTest and labelled by subsystem.
function(pellora_gtest subsystem name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE pellora_test_support ${ARG_DEPS})
    pellora_warnings(${name})
    pellora_autogen_follows_sources(${name})
    gtest_discover_tests(${name}
        PROPERTIES LABELS "${subsystem};${ARG_LABELS}"
                   ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
        DISCOVERY_TIMEOUT 60)
    if(ARG_LABELS)
        # Discovery passes its properties through a command line that splits a list of labels,
        # so the full set is applied afterwards to the test names discovery recorded.
        set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
        file(WRITE ${labels_file}
             "if(DEFINED ${name}_TESTS)\n"
             "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${subsystem};${ARG_LABELS}\")\n"
             "endif()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
    endif()
endfunction()
