# One library target per source folder; sources are picked up by glob so that a new file
# needs no edit here. Tests live in tests/<same path>, one executable per target.

# Files compiled on their own where their target is compiled in batches (ZEB_UNITY_BUILD,
# CMakeLists.txt): each keeps a helper, in an anonymous namespace, of the same name as one in
# another file of its batch.
set(ZEB_UNITY_SKIP
  # Alone more than a minute (the exact solid kernel): in a batch it would hold seven files up.
  src/geom/impl/solid_kernel_boolean.cpp
  # Weak fallbacks of functions that other files of the library define: one translation unit
  # cannot hold both.
  src/engine/impl/engine_hooks.cpp
  # In a batch GCC 12 warns of a set written outside its bytes (-Warray-bounds) where the code
  # writes only bits 0..47 of its six bytes; alone it does not.
  src/model/core/edo_validation.cpp
  tests/compare/compare_conditions_test.cpp
  tests/framework/project_file_mgr_test.cpp
  tests/framework/project_file_service_test.cpp
  tests/model/param/param_placement_test.cpp
  tests/platform/bp_tree_test.cpp
  tests/platform/engine_registry_test.cpp
  tests/platform/expr_data_test.cpp
  tests/platform/zeb_utils_ext_test.cpp
  tests/ui/grids/data_source_operator_test.cpp
  tests/ui/grids/db_grid_parsers_test.cpp
  tests/ui/grids/db_grid_setting_test.cpp
  tests/ui/grids/db_grid_setting_xml_test.cpp
  tests/ui/grids/db_grid_test.cpp
  tests/ui/grids/grid_rules_test.cpp
  tests/ui/grids/grid_setting_test.cpp
  tests/ui/results/prop_compare_test.cpp
)
# Targets compiled file by file even in a unity build: many of their files share helper
# names with their neighbours (fixtures of one kind per file).
set(ZEB_UNITY_OFF ui_results_gui test_geom test_model_elements test_samplegen_lib test_ui_grids
  test_compare_shell)

# Core libraries compiled in batches like the window libraries. A library joins once no two of
# its files keep same-named helpers (a batch would silently pick another file's overload).
set(ZEB_UNITY_LIBS)
list(APPEND ZEB_UNITY_LIBS base)
list(APPEND ZEB_UNITY_LIBS platform)
list(APPEND ZEB_UNITY_LIBS ZEBEngine)
list(APPEND ZEB_UNITY_LIBS geom)
list(APPEND ZEB_UNITY_LIBS model_core)
list(APPEND ZEB_UNITY_LIBS model_geometry)
list(APPEND ZEB_UNITY_LIBS model_param)

# Batches for <target> (unity build), the files of ZEB_UNITY_SKIP left out.
function(_zeb_unity target)
  if(NOT ZEB_UNITY_BUILD OR target IN_LIST ZEB_UNITY_OFF)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
  get_target_property(srcs ${target} SOURCES)
  foreach(src ${srcs})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    if(rel IN_LIST ZEB_UNITY_SKIP)
      set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# zeb_library(<name> FOLDER <path below src> [PRIVATE_FOLDERS <sub> ...] [LIBS ...])
# PRIVATE_FOLDERS are sub-folders holding the implementation behind the folder's public headers.
function(zeb_library name)
  cmake_parse_arguments(A "" "FOLDER" "PRIVATE_FOLDERS;LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${A_FOLDER}/*.cpp)
  foreach(sub ${A_PRIVATE_FOLDERS})
    file(GLOB more CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${A_FOLDER}/${sub}/*.cpp)
    list(APPEND srcs ${more})
  endforeach()
  add_library(${name} ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  # The window libraries are compiled in batches (ZEB_UNITY_BUILD, CMakeLists.txt).
  if(name MATCHES "_gui$" OR name IN_LIST ZEB_UNITY_LIBS)
    _zeb_unity(${name})
  endif()
endfunction()

# zeb_tests(<target> FOLDER <path below tests> [LIBS ...])
function(zeb_tests target)
  cmake_parse_arguments(A "" "FOLDER" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${A_FOLDER}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  set(exe test_${target})
  add_executable(${exe} ${srcs})
  target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${exe} PRIVATE ${target} ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${exe} PRIVATE
    ZEB_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
  # Test code is compiled with -O1: it runs briefly and its time goes into the library code,
  # which keeps the build type's level (the benchmarks and the program are unchanged). -O2
  # took about 15% more to compile per test file. At -O1 GCC 12 takes moves of our variants
  # for reads of uninitialised members ("may be used uninitialized" inside std::variant), a
  # false alarm the library code at -O2 does not raise: that one warning is off for tests.
  target_compile_options(${exe} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O1>
    $<$<AND:$<CONFIG:RelWithDebInfo,Release>,$<CXX_COMPILER_ID:GNU>>:-Wno-maybe-uninitialized>)
  _zeb_unity(${exe})
  include(GoogleTest)
  gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
