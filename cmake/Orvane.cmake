# Build helpers shared by every subsystem.
include(GoogleTest)

set(ORVANE_WARNINGS -Wall -Wextra -Werror=format-security)

if(ORVANE_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
if(ORVANE_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

# Every test program runs (for discovery too) through scripts/test-env, which
# sets the software rasteriser, the surfaceless EGL platform and the
# sanitizer suppressions.
set(ORVANE_TEST_ENV_SCRIPT ${PROJECT_SOURCE_DIR}/scripts/test-env)

# orvane_add_library(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...] [DEFINES ...] [PRIVATE_DEFINES ...])
# creates the static library orvane_<name> with the include root src/.
function(orvane_add_library name)
    cmake_parse_arguments(A "" "" "SOURCES;DEPS;PRIVATE_DEPS;DEFINES;PRIVATE_DEFINES;INCLUDES" ${ARGN})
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
endfunction()

# orvane_add_tests(<name> SOURCES ... [DEPS ...] [LABELS label] [TIMEOUT s])
# creates the GoogleTest program orvane_<name>_tests; CTest discovers its
# tests when it runs. The label "concurrency" marks the suites that the
# ThreadSanitizer configuration runs.
function(orvane_add_tests name)
    cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
    if(NOT A_TIMEOUT)
        set(A_TIMEOUT 120)
    endif()
    add_executable(orvane_${name}_tests ${A_SOURCES})
    target_include_directories(orvane_${name}_tests PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(orvane_${name}_tests PRIVATE ${A_DEPS} GTest::gtest_main GTest::gmock)
    target_compile_options(orvane_${name}_tests PRIVATE ${ORVANE_WARNINGS})
    set_target_properties(orvane_${name}_tests PROPERTIES CROSSCOMPILING_EMULATOR ${ORVANE_TEST_ENV_SCRIPT})
    if(NOT A_LABELS)
        set(A_LABELS ${name})
    endif()
    # Listing the tests of a sanitizer build takes seconds on a loaded
    # machine: the default 5 s discovery limit fails whole suites there.
    gtest_discover_tests(orvane_${name}_tests
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 120
        TEST_PREFIX "${name}."
        PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS ${A_LABELS})
endfunction()

# orvane_add_benchmark(<name> SOURCES ... [DEPS ...]) creates the Google
# Benchmark program orvane_<name>_bench; benchmarks are run by hand.
function(orvane_add_benchmark name)
    cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(orvane_${name}_bench ${A_SOURCES})
    target_include_directories(orvane_${name}_bench PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/bench)
    target_link_libraries(orvane_${name}_bench PRIVATE ${A_DEPS} benchmark::benchmark benchmark::benchmark_main)
    target_compile_options(orvane_${name}_bench PRIVATE ${ORVANE_WARNINGS})
endfunction()
