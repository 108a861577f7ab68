# Shared build settings of every target of the project.

# Warnings are errors-in-waiting: the build stays clean at -Wall -Wextra.
set(VELMORA_WARNINGS -Wall -Wextra)

# Frames must render to the same bytes for the same settings on every build
# and every thread count: no fused multiply-add contraction, no fast-math.
set(VELMORA_FLOAT_FLAGS -ffp-contract=off -fno-fast-math)

# Applies the project's warnings and float rules to a target.
function(velmora_target_defaults target)
  target_compile_options(${target} PRIVATE ${VELMORA_WARNINGS} ${VELMORA_FLOAT_FLAGS})
endfunction()

# The engine additionally refuses silent float-to-double promotion, so that
# single precision stays single precision wherever it is not asked for.
function(velmora_engine_defaults target)
  velmora_target_defaults(${target})
  target_compile_options(${target} PRIVATE -Wdouble-promotion)
endfunction()

# velmora_add_gtest(<name> SOURCES <files...> LIBS <targets...> [ENV <k=v...>])
# Builds a GoogleTest executable and registers each of its tests with CTest.
function(velmora_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  velmora_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  # gtest_discover_tests flattens a list-valued ENVIRONMENT property into
  # separate words, so every entry after the first would be lost: the extra
  # variables reach the test through `cmake -E env` instead.
  if(ARG_ENV)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${ARG_ENV})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endfunction()
