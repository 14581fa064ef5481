# The binding layer's own test runs the module's code inside an embedded interpreter, so that
# the boundary's failure paths (internal failures, exhausted interpreter objects) and the deferred
# release of references can be driven from C++. It needs the interpreter's embedding library;
# without one the test is left out. The interpreter is not built for ThreadSanitizer.
if(NOT VELMORA_SANITIZE STREQUAL "thread")
  find_package(Python3 3.9 COMPONENTS Interpreter Development.Embed)
  if(TARGET Python3::Python)
    file(GLOB binding_test_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/bindings/*.cpp)
    add_executable(bindings_call_boundary_test ${CMAKE_CURRENT_SOURCE_DIR}/bindings/call_boundary_test.cpp
                                               ${binding_test_sources})
    target_link_libraries(bindings_call_boundary_test PRIVATE velmora_workers velmora_readers velmora_engine
                                                              velmora_unicode Python3::Python GTest::gtest_main)
    add_test(NAME bindings_call_boundary_test COMMAND bindings_call_boundary_test)
  else()
    message(STATUS "bindings_call_boundary_test left out: no embeddable Python found")
  endif()
endif()
