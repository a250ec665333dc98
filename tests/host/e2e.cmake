# The end-to-end host test: a fixture program writes the model, library and
# sequence files; the host program, which links only the shared library,
# plays them.
add_executable(tavora_e2e_fixtures e2e_fixtures.cpp)
target_link_libraries(tavora_e2e_fixtures PRIVATE tavora_internal tavora_modelkit)
add_executable(tavora_host_e2e host_e2e_test.cpp)
target_link_libraries(tavora_host_e2e PRIVATE tavora)
set_target_properties(tavora_host_e2e PROPERTIES CXX_STANDARD 11)

set(_e2e_dir ${CMAKE_CURRENT_BINARY_DIR}/e2e)
file(MAKE_DIRECTORY ${_e2e_dir})
add_test(NAME host_end_to_end_files COMMAND tavora_e2e_fixtures ${_e2e_dir})
set_tests_properties(host_end_to_end_files PROPERTIES FIXTURES_SETUP e2e_files)
add_test(NAME host_end_to_end COMMAND tavora_host_e2e ${_e2e_dir})
set_tests_properties(host_end_to_end PROPERTIES FIXTURES_REQUIRED e2e_files)
if(WIN32)
  tavora_under_wine(host_end_to_end_files)
  tavora_under_wine(host_end_to_end)
endif()
