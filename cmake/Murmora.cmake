# Project-wide compile settings, applied per target with murmora_target().

set(MURMORA_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)

# Narrow literals are GBK bytes at run time: "宋体" in a UTF-8 source becomes
# the two-byte form, as the program's texts are GBK throughout. GB18030 gives
# every GBK character its GBK bytes and still accepts the library headers.
set(MURMORA_CHARSET -finput-charset=UTF-8 -fexec-charset=GB18030)

if(MURMORA_TSAN)
  add_compile_options(-fsanitize=thread -g)
  add_link_options(-fsanitize=thread)
endif()
if(MURMORA_ASAN)
  # -O1 and line tables only: the sanitized build compiles about three times
  # faster than at -O2 with full debug information, and still reports every
  # fault with its source line.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -O1 -g1)
  add_link_options(-fsanitize=address,undefined)
endif()
if(MURMORA_COVERAGE)
  # Unoptimised so that every line and branch counts where it is written;
  # atomic counters because the libraries' threads run the same code at once.
  add_compile_options(--coverage -O0 -g -fprofile-update=atomic)
  add_link_options(--coverage)
endif()

# murmora_target(<target>): warnings, charset and the repository root as
# include root ("platform/Window.h", "core/JabberID.h", ...).
function(murmora_target tgt)
  target_compile_options(${tgt} PRIVATE ${MURMORA_WARNINGS} ${MURMORA_CHARSET})
  target_include_directories(${tgt} PUBLIC $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}>)
endfunction()

# murmora_test_only(<target>): a GoogleTest program or what only those
# programs use. With MURMORA_TEST_PROGRAMS off it is still defined (its folder
# may add to it) but left out of the default build, unless something built
# needs it; a GoogleTest program then registers no tests.
function(murmora_test_only tgt)
  if(NOT MURMORA_TEST_PROGRAMS)
    set_target_properties(${tgt} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
endfunction()

# murmora_test(<name> SOURCES ... LIBS ...): one GoogleTest program, its cases
# registered with CTest one by one. A case's time limit is the test command's
# own (300 s): it only ends a case that hangs, and the large-roster cases take
# minutes under AddressSanitizer with whole allocation stacks.
function(murmora_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  murmora_target(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} testsupport GTest::gtest GTest::gtest_main)
  murmora_test_only(${name})
  if(NOT MURMORA_TEST_PROGRAMS)
    return()
  endif()
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300 LABELS ${name})
endfunction()

function(murmora_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  murmora_target(${name})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()
