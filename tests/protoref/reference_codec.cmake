# hotboot_reference_codec(TARGET): a static library of protoc's C++ code for our three schema
# files, the reference codec that tests and benchmarks compare the hand-written one with. The
# schema packages are renamed (Framework.* -> Reference.*) so both codecs link into one program;
# a package name does not change a single byte of the encoding.
function(hotboot_reference_codec target)
  set(schemas
    ${CMAKE_SOURCE_DIR}/launcher/update/AssetPackage.proto
    ${CMAKE_SOURCE_DIR}/launcher/update/Version.proto
    ${CMAKE_SOURCE_DIR}/framework/locale/LanguageDataStruct.proto)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/reference)
  file(MAKE_DIRECTORY ${out})
  set(sources)
  foreach(schema IN LISTS schemas)
    get_filename_component(name ${schema} NAME_WE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${schema})
    file(READ ${schema} text)
    string(REPLACE "package Framework." "package Reference." text "${text}")
    file(CONFIGURE OUTPUT ${out}/${name}.proto CONTENT "${text}" @ONLY)
    add_custom_command(
      OUTPUT ${out}/${name}.pb.cc ${out}/${name}.pb.h
      COMMAND ${Protobuf_PROTOC_EXECUTABLE} --cpp_out=${out} -I ${out} ${out}/${name}.proto
      DEPENDS ${out}/${name}.proto
      COMMENT "protoc ${name}.proto (reference codec)")
    list(APPEND sources ${out}/${name}.pb.cc)
  endforeach()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${out})
  target_link_libraries(${target} PUBLIC protobuf::libprotobuf)
endfunction()
