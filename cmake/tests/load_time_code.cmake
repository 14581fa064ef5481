# No object of the libraries may give the loader code to run: a shared object holding every one of
# them (whole archives, not only what some caller pulls in) must list no initialiser but the
# toolchain's. The sanitizers add initialisers of their own, so only the plain build checks.
if(NOT VELMORA_SANITIZE)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(load_time_probe_source ${CMAKE_CURRENT_BINARY_DIR}/load_time_probe.cpp)
  file(CONFIGURE OUTPUT ${load_time_probe_source} CONTENT "// The libraries' objects, linked whole.\n")
  add_library(load_time_probe SHARED ${load_time_probe_source})
  target_link_libraries(load_time_probe PRIVATE
      "$<LINK_LIBRARY:WHOLE_ARCHIVE,velmora_workers,velmora_readers,velmora_html,velmora_engine,velmora_unicode,velmora_pool>")
  # Python3_EXECUTABLE, not the imported Python3::Interpreter target: a cross build runs its
  # emulator only for commands that name a target, and this host script must run natively.
  add_test(NAME libraries_run_no_code_at_load
           COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/python/elf_init_functions.py
                   $<TARGET_FILE:load_time_probe>)
endif()
