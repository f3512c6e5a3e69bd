# Unity build of the libraries (-DQUILLON_UNITY=ON|OFF): each library's
# sources are compiled in batches of up to QUILLON_UNITY_BATCH (sixteen), one
# translation unit per batch, so the headers they share (the JSON library,
# Boost, fmt, the standard library) are parsed, and the templates they share
# instantiated and optimised, once per batch instead of once per file.
#
# A batch is a generated file in the build folder that includes its sources
# by a path relative to itself, so the compiler cache still hits across
# checkouts in different folders.
#
# Two sources whose file-local names clash (two `log` helpers with the same
# parameters, two `kTarget` constants) must not share a batch:
# cmake/unity_names.cmake lists such names per source, and a source joins
# only a batch that defines none of its names. Sources that must be compiled
# on their own (a long compile that would make its batch the longest step)
# are listed there too.
option(QUILLON_UNITY "Compile each library's sources in batches" ON)
# Sixteen costs about a tenth less compile time than eight in a first build;
# a smaller batch recompiles less after an edit.
set(QUILLON_UNITY_BATCH 16 CACHE STRING "Sources per unity batch")

# quillon_unity_names(<source> <name>...): <source> (relative to the source
# tree) defines these file-local names; "~name" marks a name that one of its
# using-directives brings in (it clashes with a definition, not with another
# "~name").
function(quillon_unity_names src)
  set_property(GLOBAL APPEND PROPERTY "quillon_unity_names:${src}" ${ARGN})
endfunction()

# quillon_unity_alone(<source>...): compiled as its own translation unit.
function(quillon_unity_alone)
  foreach(src IN LISTS ARGN)
    set_property(GLOBAL PROPERTY "quillon_unity_alone:${src}" TRUE)
  endforeach()
endfunction()

include("${CMAKE_CURRENT_LIST_DIR}/unity_names.cmake")

# Sets `out` to the sources `target` compiles: `srcs` itself, or with
# QUILLON_UNITY the generated batches and the sources compiled alone.
function(quillon_unity_sources target out)
  set(srcs ${ARGN})
  if(NOT QUILLON_UNITY)
    set(${out} ${srcs} PARENT_SCOPE)
    return()
  endif()
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/unity")
  set(result "")
  set(count 0)
  foreach(src IN LISTS srcs)
    file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${src}")
    get_property(alone GLOBAL PROPERTY "quillon_unity_alone:${rel}")
    if(alone)
      list(APPEND result "${src}")
      continue()
    endif()
    get_property(names GLOBAL PROPERTY "quillon_unity_names:${rel}")
    # The first batch with room that defines none of this source's names.
    set(chosen -1)
    set(i 0)
    while(i LESS count)
      if(size_${i} LESS QUILLON_UNITY_BATCH)
        set(free TRUE)
        foreach(name IN LISTS names)
          # "~name" (a name a using-directive brings in) clashes only with a
          # source that defines the name.
          string(REGEX REPLACE "^~" "" defined "${name}")
          if(defined IN_LIST names_${i} OR (name STREQUAL defined AND "~${name}" IN_LIST names_${i}))
            set(free FALSE)
            break()
          endif()
        endforeach()
        if(free)
          set(chosen ${i})
          break()
        endif()
      endif()
      math(EXPR i "${i} + 1")
    endwhile()
    if(chosen EQUAL -1)
      set(chosen ${count})
      math(EXPR count "${count} + 1")
      set(size_${chosen} 0)
      set(names_${chosen} "")
      set(content_${chosen} "// Generated: one compile of several sources of ${target} (cmake/unity.cmake).\n")
    endif()
    math(EXPR size_${chosen} "${size_${chosen}} + 1")
    list(APPEND names_${chosen} ${names})
    file(RELATIVE_PATH inc "${dir}" "${src}")
    string(APPEND content_${chosen} "#include \"${inc}\"\n")
  endforeach()
  set(i 0)
  while(i LESS count)
    set(batch "${dir}/${target}_${i}.cpp")
    # Written only when it changes, so a new configure rebuilds nothing.
    file(CONFIGURE OUTPUT "${batch}" CONTENT "${content_${i}}" @ONLY)
    list(APPEND result "${batch}")
    math(EXPR i "${i} + 1")
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# quillon_unity_test_batches(<source>...): the generated batches among a
# test target's sources compile without -Wsubobject-linkage. GCC treats an
# included file as a header, where a class that uses a type of the anonymous
# namespace (the class of every TEST_F on a file-local fixture) could be
# defined in several translation units; a batch includes each source once.
function(quillon_unity_test_batches)
  foreach(src IN LISTS ARGN)
    string(FIND "${src}" "${CMAKE_CURRENT_BINARY_DIR}/unity/" at)
    if(at EQUAL 0)
      set_source_files_properties("${src}" PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
    endif()
  endforeach()
endfunction()
