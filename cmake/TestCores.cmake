# Runs as many tests at once as there are cores, included by tests/CMakeLists.txt,
# which calls quillfen_one_core_per_test() after its last test. CTest 3.25 takes
# only a fixed number of jobs, so the test presets ask for many and hand CTest a
# file of the resources it may share out, test-cores.json in the build folder, with one slot per core (as `nproc`
# counts them when configuring); every test takes one slot, and so no more
# tests run than there are cores. Without the file (ctest -j N by hand) the
# slots are not counted and -j alone decides.

include(ProcessorCount)
ProcessorCount(QUILLFEN_CORES)
if(QUILLFEN_CORES LESS 1)
  set(QUILLFEN_CORES 1)
endif()
set(QUILLFEN_TEST_SLOT "cores:1")
file(WRITE ${PROJECT_BINARY_DIR}/test-cores.json
  "{\"version\": {\"major\": 1, \"minor\": 0},\n"
  " \"local\": [{\"cores\": [{\"id\": \"0\", \"slots\": ${QUILLFEN_CORES}}]}]}\n")

# Every test of the calling folder takes a slot; tests found when CTest runs
# (gtest_discover_tests) take theirs through PROPERTIES.
function(quillfen_one_core_per_test)
  get_property(tests DIRECTORY PROPERTY TESTS)
  set_tests_properties(${tests} PROPERTIES RESOURCE_GROUPS ${QUILLFEN_TEST_SLOT})
endfunction()
