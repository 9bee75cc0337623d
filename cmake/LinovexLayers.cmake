# One static library per folder of src/, each with an include root of its own. Includes are
# written "folder/file.h"; src/ itself is on no include path. A target's root holds links to
# the headers of its own folder only (not of its subfolders, which are layers of their own),
# and a target sees the roots of the targets it links, so a file of a lower layer that
# includes a higher one does not compile. scripts/check-layers.sh checks the same edges
# against its table, including those the build lets through (a header of a library linked
# only for another one's sake).

# linovex_include_root(<target> <folder>): creates build/include/<target>/<folder>/ with a
# link to each header of src/<folder> and puts build/include/<target> on the target's public
# include path. Returns the folder of the links in LINOVEX_INCLUDE_DIR (for generated headers).
function(linovex_include_root target folder)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  set(dir ${root}/${folder})
  file(MAKE_DIRECTORY ${dir})
  # A header added or removed re-runs CMake at the next build.
  file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.h)
  set(names)
  foreach(header ${headers})
    get_filename_component(name ${header} NAME)
    list(APPEND names ${name})
    file(CREATE_LINK ${header} ${dir}/${name} SYMBOLIC)
  endforeach()
  # Links of headers that are gone; generated files (not links) stay.
  file(GLOB present ${dir}/*)
  foreach(entry ${present})
    get_filename_component(name ${entry} NAME)
    if(IS_SYMLINK ${entry} AND NOT name IN_LIST names)
      file(REMOVE ${entry})
    endif()
  endforeach()
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)
  set(LINOVEX_INCLUDE_DIR ${dir} PARENT_SCOPE)
endfunction()

# linovex_add_layer(<target> <folder> SOURCES ... [LINKS ...] [PRIVATE_LINKS ...]): the static
# library of src/<folder> with its include root. LINKS are the layers (and libraries) its
# headers and sources may use; PRIVATE_LINKS those only its sources use.
function(linovex_add_layer target folder)
  cmake_parse_arguments(L "" "" "SOURCES;LINKS;PRIVATE_LINKS" ${ARGN})
  add_library(${target} STATIC ${L_SOURCES})
  linovex_include_root(${target} ${folder})
  target_link_libraries(${target} PUBLIC ${L_LINKS} PRIVATE ${L_PRIVATE_LINKS})
  set(LINOVEX_INCLUDE_DIR ${LINOVEX_INCLUDE_DIR} PARENT_SCOPE)
endfunction()

# linovex_add_core_layer(...): a layer of the core, Qt-free and also packaged into
# liblinovex.so: position-independent, and only what LINOVEX_API marks is exported.
function(linovex_add_core_layer target folder)
  linovex_add_layer(${target} ${folder} ${ARGN})
  set_target_properties(${target} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  set_property(GLOBAL APPEND PROPERTY LINOVEX_CORE_LAYERS ${target})
  set(LINOVEX_INCLUDE_DIR ${LINOVEX_INCLUDE_DIR} PARENT_SCOPE)
endfunction()
