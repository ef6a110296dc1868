# price_updater_test(NAME SOURCES... LIBS ... [RESOURCE_LOCK NAME]): one GoogleTest executable, its
# cases known to ctest.
# Every test gets the offscreen Qt platform and the sanitizer options of the project.
# The runs the tests make are journaled in the build folder, not in the user's own journal.
set(PRICE_UPDATER_TEST_ENV
    "QT_QPA_PLATFORM=offscreen"
    "XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-data"
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0"
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
if(WIN32)
    # Under Wine the user's locale follows LC_ALL: en-US, which the Windows expectations assume.
    # Wine names the Unix files of Windows paths in the locale's character set: UTF-8 holds every
    # letter of a Windows name (the C locale's ASCII holds no Arabic).
    list(APPEND PRICE_UPDATER_TEST_ENV "LC_ALL=C.UTF-8")
endif()

function(price_updater_test name)
    cmake_parse_arguments(ARG "" "RESOURCE_LOCK" "SOURCES;LIBS" ${ARGN})
    if(NOT BUILD_TESTING)
        return()
    endif()
    find_package(GTest REQUIRED)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
    # The environment goes in through `cmake -E env`: gtest_discover_tests cuts a list-valued
    # ENVIRONMENT property after its first entry.
    # A cross-built test runs through the toolchain's emulator (Wine), after the environment.
    set(launcher ${CMAKE_COMMAND} -E env ${PRICE_UPDATER_TEST_ENV} ${CMAKE_CROSSCOMPILING_EMULATOR})
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")
    # A parameterised case is known by the name its suite's name generator gives it; the printed
    # parameter stays out of the test's name (GoogleTest prints it where a case fails).
    # Listing the cases starts Wine for a cross-built test: on a busy machine of two cores that
    # takes longer than the default 5 s.
    # RESOURCE_LOCK: no two of the tests that name the same resource run at once.
    set(lock)
    if(ARG_RESOURCE_LOCK)
        set(lock RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES DISCOVERY_TIMEOUT 120
                         PROPERTIES TIMEOUT 300 ${lock})
endfunction()
include(GoogleTest)

# price_updater_program_test(NAME SOURCES... LIBS... PROGRAMS DEFINE=TARGET...): a test that runs
# programs as processes (POSIX alone), each program's path given to it as the definition DEFINE.
function(price_updater_program_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PROGRAMS" ${ARGN})
    if(WIN32)
        return()
    endif()
    price_updater_test(${name} SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS})
    if(NOT TARGET ${name})
        return()
    endif()
    foreach(program IN LISTS ARG_PROGRAMS)
        string(REPLACE "=" ";" program ${program})
        list(GET program 0 define)
        list(GET program 1 target)
        target_compile_definitions(${name} PRIVATE ${define}="$<TARGET_FILE:${target}>")
        add_dependencies(${name} ${target})
    endforeach()
endfunction()
