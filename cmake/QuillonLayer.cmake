# quillon_layer(<folder> [DEPENDS <folders>...] [LIBS <libraries>...] [EXCLUDE <file names>...])
#
# Makes quillon_<folder> ("/" becomes "_") from the sources of src/<folder>.
# Its public include directory is a staging folder in the build tree that
# holds nothing but a symbolic link <folder> -> src/<folder>. A target thus
# sees the headers of the layers it links and of no other, and an include that
# runs upward ("relay/..." from store, "app/..." from anywhere) fails to
# compile instead of merely failing to link. DEPENDS names the lower layers by
# folder; they are linked PUBLIC, since a layer's headers use theirs.
#
# The layers are static libraries, or shared ones with QUILLON_SHARED_LAYERS
# (the test tree: some 150 test, fuzz and bench programs link the whole stack,
# and a shared stack is linked once instead of once per program).
#
# With QUILLON_UNITY_LAYERS (the test tree) a layer compiles its sources in
# batches, each batch one compiler run: the precompiled header is loaded and
# Qt's templates are instantiated once per batch instead of once per file.
# The files of a batch share one translation unit, so two of them may not
# define the same name in their anonymous namespaces.
#
# A folder with no sources yet (or none at all) gives an interface target, so
# that the layers above can name it before its first file lands.
include(QuillonPrecompiled)

function(quillon_layer folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DEPENDS;LIBS;EXCLUDE")
  string(REPLACE "/" "_" name "${folder}")
  set(target quillon_${name})
  set(source_dir "${QUILLON_SOURCE_ROOT}/${folder}")
  set(staging "${CMAKE_BINARY_DIR}/layers/${name}")

  get_filename_component(link_parent "${staging}/${folder}" DIRECTORY)
  file(MAKE_DIRECTORY "${link_parent}")
  file(CREATE_LINK "${source_dir}" "${staging}/${folder}" SYMBOLIC)

  file(GLOB sources CONFIGURE_DEPENDS "${source_dir}/*.cpp" "${source_dir}/*.h")
  foreach(excluded IN LISTS arg_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "/${excluded}$")
  endforeach()

  set(dependencies)
  foreach(dependency IN LISTS arg_DEPENDS)
    string(REPLACE "/" "_" dependency "${dependency}")
    list(APPEND dependencies quillon_${dependency})
  endforeach()

  if(sources MATCHES "\\.cpp")
    add_library(${target} ${QUILLON_LAYER_TYPE} ${sources})
    set_target_properties(${target} PROPERTIES UNITY_BUILD ${QUILLON_UNITY_LAYERS})
    if(QUILLON_UNITY_LAYERS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # A batch includes each source file as if it were a header, so GCC would
      # warn about every class of a source file that holds a type of its
      # anonymous namespace, a warning meant for headers.
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
    set(scope PUBLIC)
    if("Qt6::Widgets" IN_LIST arg_LIBS OR dependencies MATCHES "quillon_(ui|screens)")
      quillon_precompile(${target} WIDGETS)
    else()
      quillon_precompile(${target} CORE)
    endif()
  else()
    add_library(${target} INTERFACE ${sources})
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} "${staging}")
  target_link_libraries(${target} ${scope} ${dependencies} ${arg_LIBS})
endfunction()
