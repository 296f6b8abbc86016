# cmake -DBUILD=build.json -DKEY=public.pem -DOUT=build.json -P with_signing_key.cmake
# Writes the build file BUILD with "codeSigningKey" set to the PEM text of KEY, for a build whose key
# pair is made at build time and so cannot be written into the source tree.
foreach(var BUILD KEY OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "with_signing_key.cmake needs -D${var}=...")
  endif()
endforeach()
file(READ ${BUILD} build)
file(READ ${KEY} pem)
string(REPLACE "\\" "\\\\" pem "${pem}")
string(REPLACE "\n" "\\n" pem "${pem}")
string(JSON build SET "${build}" codeSigningKey "\"${pem}\"")
file(WRITE ${OUT}.part "${build}\n")
file(RENAME ${OUT}.part ${OUT})
