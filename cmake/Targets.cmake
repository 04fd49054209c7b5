# One library target per source folder; sources are picked up by glob so that a new file
# needs no edit here. Tests live in tests/<same path>, one executable per target.

# Files compiled on their own where their target is compiled in batches (ZEB_UNITY_BUILD,
# CMakeLists.txt).
set(ZEB_UNITY_SKIP
  # Weak fallbacks of functions that other files of the library define: one translation unit
  # cannot hold both.
  src/engine/impl/engine_hooks.cpp
  # Inlined beside their neighbours, GCC 12 warns of a small bit set written outside its six
  # bytes (-Warray-bounds) where the code writes only bits 0..47; alone it does not.
  src/model/core/edo_validation.cpp
  src/model/elements/room_crossing_walls.cpp
  # A class of the library's interface holds a type of the file's anonymous namespace; GCC
  # warns about that (-Wsubobject-linkage) only when the file is included, as a batch does.
  src/compare/report_data_pool.cpp
  src/report/lur_expr.cpp
  src/report/workbook.cpp
)
# Targets compiled file by file even in a unity build (none at present: a target whose files
# cannot keep distinct helper names goes here).
set(ZEB_UNITY_OFF)

# Core libraries compiled in batches like the window libraries. Every file-local helper of such
# a library carries a name unique in it (a batch would silently pick another file's overload).
# The geometry library is not batched: in a batch GCC inlined less of its hottest loops (the box
# tree's query called std::vector's push_back out of line, through another library's copy), and
# element bodies took 3.4% more instructions; file by file it is compiled as it always was.
set(ZEB_UNITY_LIBS base platform ZEBEngine model_core model_geometry model_param
  model_elements compare report edit_log edit projects framework ui_grids ui_results ui_setup
  view_gl samplegen_lib query)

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

# A batch is one large translation unit, and GCC caps the growth inlining may add to a large
# unit (inline-unit-growth, 40%); a file compiled alone is mostly small enough to be exempt. In
# batches the cap was reached thousands of times and small hot calls (a record codec's scalar
# writes, string assignments) were left out of line: the comparison took 2% more instructions.
# The batches of the libraries the comparison runs through get the room a file had alone (for
# the engine and element libraries it made no difference, and it costs compile time).
set(ZEB_UNITY_INLINE_LIBS base platform projects model_core model_geometry model_param compare)
function(_zeb_unity_inlining target)
  get_target_property(batched ${target} UNITY_BUILD)
  if(batched AND target IN_LIST ZEB_UNITY_INLINE_LIBS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE --param=inline-unit-growth=400)
  endif()
endfunction()

# Batches for library <name> where it is one to batch: the window libraries and those of
# ZEB_UNITY_LIBS.
function(_zeb_batch_library name)
  if(name MATCHES "_gui$" OR name IN_LIST ZEB_UNITY_LIBS)
    _zeb_unity(${name})
  endif()
  _zeb_unity_inlining(${name})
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
  _zeb_batch_library(${name})
endfunction()

# zeb_tests(<target> FOLDER <path below tests> [LIBS ...])
# Gives a test program data, documents and settings folders of its own (see
# tests/shared/test_user_folders.cpp), so that no test reads or writes the user's real ones.
function(zeb_test_user_folders exe)
  if(NOT TARGET test_user_folders)
    add_library(test_user_folders OBJECT ${PROJECT_SOURCE_DIR}/tests/shared/test_user_folders.cpp
      ${PROJECT_SOURCE_DIR}/tests/shared/fixtures_dir.cpp)
    target_include_directories(test_user_folders PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    # The source tree's absolute path goes into this one object only (see fixtures_dir.h).
    set_source_files_properties(${PROJECT_SOURCE_DIR}/tests/shared/fixtures_dir.cpp PROPERTIES
      COMPILE_DEFINITIONS ZEB_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
    set_target_properties(test_user_folders PROPERTIES UNITY_BUILD OFF)
  endif()
  target_sources(${exe} PRIVATE $<TARGET_OBJECTS:test_user_folders>)
endfunction()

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
  # Test code is compiled with -O1: it runs briefly and its time goes into the library code,
  # which keeps the build type's level (the benchmarks and the program are unchanged). -O2
  # took about 15% more to compile per test file. At -O1 GCC 12 takes moves of our variants
  # for reads of uninitialised members ("may be used uninitialized" inside std::variant), a
  # false alarm the library code at -O2 does not raise: that one warning is off for tests.
  target_compile_options(${exe} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O1>
    $<$<AND:$<CONFIG:RelWithDebInfo,Release>,$<CXX_COMPILER_ID:GNU>>:-Wno-maybe-uninitialized>)
  _zeb_unity(${exe})
  zeb_test_user_folders(${exe})
  include(GoogleTest)
  gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
