# Fails the build when uic or moc prints anything on a target's forms or headers. CMake's
# AUTOUIC/AUTOMOC only echo such warnings (uic renaming a control whose name is taken, moc on a
# property without a READ accessor), so each form and Q_OBJECT header is run through the tool once
# more here, and any text on its error output stops the build.
function(purgell_quiet_qt_tools target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(sourceDir ${target} SOURCE_DIR)
  set(stamps)
  foreach(source IN LISTS sources)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${sourceDir})
    get_filename_component(name ${source} NAME)
    if(source MATCHES "\\.ui$")
      set(tool Qt6::uic)
    elseif(source MATCHES "\\.h$")
      file(READ ${path} text)
      if(NOT text MATCHES "Q_OBJECT")
        continue()
      endif()
      set(tool Qt6::moc)
    else()
      continue()
    endif()
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/quiet/${name}.stamp)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:${tool}> -DINPUT=${path} -DSTAMP=${stamp}
              -P ${PROJECT_SOURCE_DIR}/cmake/RunQuiet.cmake
      DEPENDS ${path} ${tool} ${PROJECT_SOURCE_DIR}/cmake/RunQuiet.cmake
      COMMENT "Checking that ${name} gives no warning" VERBATIM)
    list(APPEND stamps ${stamp})
  endforeach()
  if(stamps)
    add_custom_target(${target}_quiet DEPENDS ${stamps})
    add_dependencies(${target} ${target}_quiet)
  endif()
endfunction()
