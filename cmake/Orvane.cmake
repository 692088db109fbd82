# Build helpers shared by every subsystem.
include(GoogleTest)

set(ORVANE_WARNINGS -Wall -Wextra -Werror=format-security)
if(ORVANE_WERROR)
    list(APPEND ORVANE_WARNINGS -Werror)
endif()

if(ORVANE_SANITIZE)
    # gcc leaves float-to-integer conversions unchecked unless asked; a value
    # read from a document that overflows its integer is undefined.
    add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
        -fno-sanitize-recover=undefined,float-cast-overflow)
    add_link_options(-fsanitize=address,undefined,float-cast-overflow)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        add_compile_options(-fsanitize-ignorelist=${PROJECT_SOURCE_DIR}/scripts/sanitizers/ubsan-ignore.txt)
    endif()
endif()
if(ORVANE_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

# Precompiled headers: GoogleTest's for the test programs, the standard
# library's and RapidJSON's for the libraries. Off, every file parses them
# itself (for checking that each file includes what it uses).
option(ORVANE_PRECOMPILED_HEADERS "Precompile the headers every file of a target parses" ON)

set(ORVANE_LIBRARY_PCH)
foreach(header algorithm atomic cmath cstdint cstring functional map memory mutex string vector rapidjson/document.h)
    list(APPEND ORVANE_LIBRARY_PCH "$<$<COMPILE_LANGUAGE:CXX>:<${header}$<ANGLE-R>>")
endforeach()

# Unity builds: each target compiles its files in batches, one compiler run
# per batch, so the headers every file includes are parsed once a batch;
# a cold build takes less than half the time. The few files that gain
# nothing from a batch are listed in cmake/UnityExclusions.cmake.
option(ORVANE_UNITY_BUILD "Compile each target's files in batches" ON)
set(ORVANE_UNITY_BATCH_SIZE 16 CACHE STRING "Files in one unity batch")
include(${CMAKE_CURRENT_LIST_DIR}/UnityExclusions.cmake)
function(orvane_unity target)
    if(NOT ORVANE_UNITY_BUILD)
        return()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ORVANE_UNITY_BATCH_SIZE})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # A test fixture in an anonymous namespace is, in a batch, one of an
        # included file: gcc would warn about every such test.
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
    get_target_property(sources ${target} SOURCES)
    foreach(source ${sources})
        get_filename_component(path ${source} ABSOLUTE)
        file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${path})
        if(path IN_LIST ORVANE_UNITY_EXCLUSIONS)
            set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
    endforeach()
endfunction()

# Shared precompiled headers. Compiling a header set costs 6 to 18 s of
# processor time, and most targets are built with the same flags: one
# target precompiles it and the others reuse the result (the compiler
# refuses a reused header built with other flags, and -Winvalid-pch says so).
# The owners are tiny targets of their own, so that every configuration
# makes them whichever programs it builds.
function(orvane_library_pch target own)
    if(NOT ORVANE_PRECOMPILED_HEADERS)
        return()
    endif()
    if(own)
        target_precompile_headers(${target} PRIVATE ${ORVANE_LIBRARY_PCH})
        return()
    endif()
    if(NOT TARGET orvane_library_pch)
        add_library(orvane_library_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/pch/pch.cpp)
        target_compile_options(orvane_library_pch PRIVATE ${ORVANE_WARNINGS})
        target_precompile_headers(orvane_library_pch PRIVATE ${ORVANE_LIBRARY_PCH})
        orvane_unity(orvane_library_pch)
    endif()
    target_precompile_headers(${target} REUSE_FROM orvane_library_pch)
endfunction()

# The flags every test program's own code is compiled with.
function(orvane_test_flags program)
    target_compile_options(${program} PRIVATE ${ORVANE_WARNINGS})
    if(NOT ORVANE_OPTIMIZE_TESTS)
        # The libraries under test keep their optimisation; the test files
        # themselves build in half the time unoptimised.
        target_compile_options(${program} PRIVATE -O0)
    endif()
    orvane_unity(${program})
endfunction()

# GoogleTest's headers cost more to parse than most test files: one
# precompiled copy serves every test program.
function(orvane_test_pch_target)
    if(TARGET orvane_test_pch)
        return()
    endif()
    add_executable(orvane_test_pch ${PROJECT_SOURCE_DIR}/cmake/pch/pch.cpp)
    target_link_libraries(orvane_test_pch PRIVATE GTest::gtest GTest::gmock)
    orvane_test_flags(orvane_test_pch)
    target_precompile_headers(orvane_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
endfunction()

# Every test program runs (for discovery too) through scripts/test-env, which
# sets the software rasteriser, the surfaceless EGL platform and the
# sanitizer suppressions.
set(ORVANE_TEST_ENV_SCRIPT ${PROJECT_SOURCE_DIR}/scripts/test-env)

# orvane_add_library(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...] [DEFINES ...] [PRIVATE_DEFINES ...] [OWN_PCH])
# creates the static library orvane_<name> with the include root src/.
# OWN_PCH: the library's flags differ from the others' (its own defines or
# code generation options), so it precompiles its headers itself.
function(orvane_add_library name)
    cmake_parse_arguments(A "OWN_PCH" "" "SOURCES;DEPS;PRIVATE_DEPS;DEFINES;PRIVATE_DEFINES;INCLUDES" ${ARGN})
    if(NOT A_SOURCES)
        # A subsystem whose sources are not written yet: headers only.
        add_library(orvane_${name} INTERFACE)
        target_include_directories(orvane_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src ${A_INCLUDES})
        target_link_libraries(orvane_${name} INTERFACE ${A_DEPS})
        return()
    endif()
    add_library(orvane_${name} STATIC ${A_SOURCES})
    target_include_directories(orvane_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${A_INCLUDES})
    target_link_libraries(orvane_${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
    target_compile_definitions(orvane_${name} PUBLIC ${A_DEFINES} PRIVATE ${A_PRIVATE_DEFINES})
    target_compile_options(orvane_${name} PRIVATE ${ORVANE_WARNINGS})
    orvane_library_pch(orvane_${name} ${A_OWN_PCH})
    orvane_unity(orvane_${name})
endfunction()

# Which test programs a configuration makes. The ThreadSanitizer build makes
# only the suites labelled "concurrency". The address sanitizer build leaves
# out the programs labelled "gpu-pixels": pixel comparisons whose time goes
# into the software rasteriser, which the sanitizers do not instrument; the
# plain build runs them, and the rendering tests of buffer sizes and uploads
# stay in the sanitizer run. It leaves out "end-to-end" too: the player's
# commands run as processes and the installed package; the fuzzing corpus
# feeds the player's input code under the sanitizers instead.
# ORVANE_SANITIZE_ALL_TESTS makes them all.
option(ORVANE_SANITIZE_ALL_TESTS "Make every test program in the sanitizer builds" OFF)
function(orvane_test_program_wanted labels_var)
    set(labels ${${labels_var}})
    set(wanted TRUE)
    if(NOT ORVANE_SANITIZE_ALL_TESTS)
        if(ORVANE_TSAN AND NOT "concurrency" IN_LIST labels)
            set(wanted FALSE)
        elseif(ORVANE_SANITIZE AND ("gpu-pixels" IN_LIST labels OR "end-to-end" IN_LIST labels))
            set(wanted FALSE)
        endif()
    endif()
    set(ORVANE_TEST_PROGRAM_WANTED ${wanted} PARENT_SCOPE)
endfunction()

# orvane_add_tests(<name> SOURCES ... [DEPS ...] [LABELS label] [TIMEOUT s] [SHARDS n] [COST s])
# creates the GoogleTest program orvane_<name>_tests. CTest runs it as n
# shards (4 unless given), each a process running every n-th test: a
# process costs far more to start (some 230 shared libraries, then an EGL
# display) than most tests take, so one per test would spend the run
# starting processes. ORVANE_CTEST_EACH_TEST makes one CTest test per test
# instead (TIMEOUT bounds each; a shard may take 900 s). The tests carry one
# label, <name> unless given: "concurrency" marks the suites that the
# ThreadSanitizer configuration runs, "gpu-pixels" those the address
# sanitizer configuration leaves out.
option(ORVANE_OPTIMIZE_TESTS "Optimise the test programs' own code as the build type says (off: -O0)" ON)
option(ORVANE_CTEST_EACH_TEST "One CTest test per GoogleTest test instead of a few shards per program" OFF)
function(orvane_add_tests name)
    cmake_parse_arguments(A "" "TIMEOUT;SHARDS;COST" "SOURCES;DEPS;LABELS" ${ARGN})
    if(NOT A_TIMEOUT)
        set(A_TIMEOUT 120)
    endif()
    if(NOT A_SHARDS)
        set(A_SHARDS 4)
    endif()
    if(NOT A_LABELS)
        set(A_LABELS ${name})
    endif()
    orvane_test_program_wanted(A_LABELS)
    if(NOT ORVANE_TEST_PROGRAM_WANTED)
        return()
    endif()
    set(program orvane_${name}_tests)
    add_executable(${program} ${A_SOURCES})
    set_property(GLOBAL APPEND PROPERTY ORVANE_TEST_PROGRAMS ${program})
    target_include_directories(${program} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${program} PRIVATE ${A_DEPS} GTest::gtest_main GTest::gmock)
    orvane_test_flags(${program})
    if(ORVANE_PRECOMPILED_HEADERS)
        orvane_test_pch_target()
        target_precompile_headers(${program} REUSE_FROM orvane_test_pch)
    endif()
    set_target_properties(${program} PROPERTIES CROSSCOMPILING_EMULATOR ${ORVANE_TEST_ENV_SCRIPT})
    if(ORVANE_CTEST_EACH_TEST)
        # Listing the tests of a sanitizer build takes seconds on a loaded
        # machine: the default 5 s discovery limit fails whole suites there.
        gtest_discover_tests(${program}
            DISCOVERY_MODE PRE_TEST
            DISCOVERY_TIMEOUT 120
            TEST_PREFIX "${name}."
            PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS ${A_LABELS})
        return()
    endif()
    # CTest starts the costliest first (a guess of the whole program's
    # seconds, until a run has recorded its own), so that no long shard is
    # left to run alone at the end.
    if(NOT A_COST)
        set(A_COST 10)
    endif()
    math(EXPR cost "${A_COST} / ${A_SHARDS}")
    math(EXPR last "${A_SHARDS} - 1")
    foreach(shard RANGE ${last})
        set(test ${name}.shard-${shard}-of-${A_SHARDS})
        add_test(NAME ${test} COMMAND ${ORVANE_TEST_ENV_SCRIPT} $<TARGET_FILE:${program}>)
        set_tests_properties(${test} PROPERTIES
            ENVIRONMENT "GTEST_TOTAL_SHARDS=${A_SHARDS};GTEST_SHARD_INDEX=${shard}"
            TIMEOUT 900
            COST ${cost}
            LABELS ${A_LABELS})
    endforeach()
endfunction()

# orvane_add_benchmark(<name> SOURCES ... [DEPS ...]) creates the Google
# Benchmark program orvane_<name>_bench; benchmarks are run by hand.
function(orvane_add_benchmark name)
    cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(orvane_${name}_bench ${A_SOURCES})
    target_include_directories(orvane_${name}_bench PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/bench)
    target_link_libraries(orvane_${name}_bench PRIVATE ${A_DEPS} benchmark::benchmark benchmark::benchmark_main)
    target_compile_options(orvane_${name}_bench PRIVATE ${ORVANE_WARNINGS})
    orvane_unity(orvane_${name}_bench)
endfunction()
