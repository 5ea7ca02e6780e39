# Shows that the architecture check (cmake/PelloraArchitecture.cmake, cmake/PelloraCheckSources.cmake)
# passes on the tree and fails on each kind of fault planted in a copy of it.
# Usage: cmake -DREPO=<repository> -DRULES=<build>/architecture/rules.cmake -DWORK=<scratch folder> -P PlantedFaults.cmake
cmake_minimum_required(VERSION 3.25)

set(check ${REPO}/cmake/PelloraCheckSources.cmake)
set(failures "")

# Runs the include check on `src`; `expect` is PASS or FAIL; on FAIL the output must name `mention`.
function(check_sources what src expect mention)
    execute_process(COMMAND ${CMAKE_COMMAND} -DSRC=${src} -DRULES=${RULES} -P ${check}
                    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(expect STREQUAL "PASS" AND NOT code EQUAL 0)
        set(failures "${failures}\n${what}: the check failed on a sound tree:\n${out}" PARENT_SCOPE)
    elseif(expect STREQUAL "FAIL" AND (code EQUAL 0 OR NOT out MATCHES "${mention}"))
        set(failures "${failures}\n${what}: the check did not refuse it (exit ${code}):\n${out}" PARENT_SCOPE)
    endif()
endfunction()

# ---- includes -------------------------------------------------------------------------------
check_sources("the tree as it is" ${REPO}/src PASS "")

file(REMOVE_RECURSE ${WORK})
file(COPY ${REPO}/src DESTINATION ${WORK})
set(src ${WORK}/src)
# Real headers to point at, whatever the tree holds today.
file(GLOB view_headers RELATIVE ${src} ${src}/*/views/*.h)
list(GET view_headers 0 view_header)
string(REGEX REPLACE "^([^/]+)/views/(.*)$" "\\1" view_owner "${view_header}")
string(REGEX REPLACE "^([^/]+)/views/(.*)$" "\\2" view_file "${view_header}")
file(GLOB chat_headers RELATIVE ${src} ${src}/chat/*.h)
list(GET chat_headers 0 chat_header)

# Each planted file: where it goes | what it includes.
set(planted
    "store/Planted.cpp|#include <QtWidgets/QSpinBox>"
    "store/Planted.h|#include <QTabWidget>"
    "store/chunking/Planted.cpp|  #  include <QHeaderView>"
    "llm/Planted.cpp|#include <QtWidgets>"
    "llm/Planted.cpp|#include <qspinbox.h>"
    "chat/Planted.cpp|#include \"${view_header}\""
    "${view_owner}/Planted.cpp|#include \"views/${view_file}\""
    "store/Planted.cpp|#include \"../${view_header}\""
    "store/Planted.cpp|#include \"${chat_header}\""
    "base/Planted.h|#include \"store/ModelContext.h\"")
foreach(entry IN LISTS planted)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 where)
    list(GET parts 1 line)
    file(WRITE ${src}/${where} "// planted\n${line}\n")
    check_sources("${where} with ${line}" ${src} FAIL "${where}")
    file(REMOVE ${src}/${where})
endforeach()
# A views file may use widgets and its own subsystem's headers.
file(WRITE ${src}/${view_owner}/views/Planted.cpp "#include <QSpinBox>\n#include \"${view_header}\"\n")
check_sources("a views file with widgets" ${src} PASS "")
file(REMOVE ${src}/${view_owner}/views/Planted.cpp)

# ---- links ----------------------------------------------------------------------------------
# A small project with the real subsystem function and stand-ins for Qt.
set(project ${WORK}/links)
file(MAKE_DIRECTORY ${project}/base ${project}/alpha ${project}/beta)
file(WRITE ${project}/base/Empty.cpp "")
file(WRITE ${project}/alpha/Alpha.cpp "int alpha() { return 1; }\n")
file(WRITE ${project}/beta/Beta.cpp "int beta() { return 2; }\n")
file(WRITE ${project}/CMakeLists.txt "
cmake_minimum_required(VERSION 3.25)
project(planted LANGUAGES CXX)
foreach(module Core Gui Widgets)
    add_library(Qt6::\${module} INTERFACE IMPORTED GLOBAL)
endforeach()
add_library(Qt::Widgets ALIAS Qt6::Widgets)
# A library of someone else's that brings widgets along.
add_library(Vendor::Ui INTERFACE IMPORTED)
set_target_properties(Vendor::Ui PROPERTIES INTERFACE_LINK_LIBRARIES \"\$<LINK_ONLY:Qt6::Widgets>\")
include(${REPO}/cmake/PelloraTargets.cmake)
include(${REPO}/cmake/PelloraArchitecture.cmake)
pellora_subsystem(base)
if(CASE STREQUAL \"sound\")
    pellora_subsystem(alpha LOGIC_DEPS pellora_base)
    pellora_subsystem(beta LOGIC_DEPS pellora_alpha VIEW_DEPS pellora_alpha_views)
elseif(CASE STREQUAL \"widgets\")
    pellora_subsystem(alpha LOGIC_DEPS pellora_base Qt6::Widgets)
elseif(CASE STREQUAL \"alias\")
    pellora_subsystem(alpha LOGIC_DEPS pellora_base Qt::Widgets)
elseif(CASE STREQUAL \"indirect\")
    pellora_subsystem(alpha LOGIC_DEPS pellora_base Vendor::Ui)
elseif(CASE STREQUAL \"views\")
    pellora_subsystem(alpha LOGIC_DEPS pellora_beta_views)
    pellora_subsystem(beta)
elseif(CASE STREQUAL \"cycle\")
    pellora_subsystem(alpha LOGIC_DEPS pellora_beta)
    pellora_subsystem(beta LOGIC_DEPS pellora_base)
    target_link_libraries(pellora_base PUBLIC pellora_alpha)
endif()
pellora_check_architecture(SOURCE_DIR \${CMAKE_CURRENT_SOURCE_DIR})
")
foreach(case sound widgets alias indirect views cycle)
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${project} -B ${project}/build -G Ninja -DCASE=${case}
                    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(case STREQUAL "sound")
        if(NOT code EQUAL 0)
            set(failures "${failures}\nlinks (${case}): the check failed on sound links:\n${out}")
        endif()
    elseif(code EQUAL 0 OR NOT out MATCHES "Architecture check failed")
        set(failures "${failures}\nlinks (${case}): the check did not refuse it (exit ${code}):\n${out}")
    elseif(case STREQUAL "cycle" AND NOT out MATCHES "pellora_base is in a library cycle")
        set(failures "${failures}\nlinks (${case}): the cycle is not named:\n${out}")
    endif()
endforeach()
file(REMOVE_RECURSE ${WORK})

if(failures)
    message(FATAL_ERROR "${failures}")
endif()
message(STATUS "The architecture check passes on the tree and refuses every planted fault.")
