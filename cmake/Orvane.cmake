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

# Environment of every test: Mesa's software rasteriser on a surfaceless EGL
# display, so pixel tolerances hold whatever GPU the machine has, plus the
# sanitizer suppressions for system libraries.
set(ORVANE_SANITIZER_DIR ${PROJECT_SOURCE_DIR}/scripts/sanitizers)
set(ORVANE_TEST_ENV
    LIBGL_ALWAYS_SOFTWARE=1
    GALLIUM_DRIVER=llvmpipe
    EGL_PLATFORM=surfaceless
    MESA_SHADER_CACHE_DISABLE=true
    SDL_AUDIODRIVER=dummy
    ORVANE_TEST_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:suppressions=${ORVANE_SANITIZER_DIR}/asan.supp"
    "LSAN_OPTIONS=suppressions=${ORVANE_SANITIZER_DIR}/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=${ORVANE_SANITIZER_DIR}/ubsan.supp"
    "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${ORVANE_SANITIZER_DIR}/tsan.supp")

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

# orvane_add_tests(<name> SOURCES ... [DEPS ...] [LABELS ...] [TIMEOUT s])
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
    gtest_discover_tests(orvane_${name}_tests
        DISCOVERY_MODE PRE_TEST
        TEST_PREFIX "${name}."
        PROPERTIES ENVIRONMENT "${ORVANE_TEST_ENV}" TIMEOUT ${A_TIMEOUT} LABELS "${name};${A_LABELS}")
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
