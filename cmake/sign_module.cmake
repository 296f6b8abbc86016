# cmake -DOPENSSL=... -DKEY=private.pem -DOBJECT=module.so -DOUT=Module.dll -P sign_module.cmake
# Writes the signed game-code module: the shared object, the 64-byte Ed25519 signature of it, then
# the 8 bytes "HBSIG" 0x01 "\r\n" (the trailer Engine::CodeRuntime checks).
foreach(var OPENSSL KEY OBJECT OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "sign_module.cmake needs -D${var}=...")
  endif()
endforeach()
execute_process(COMMAND ${OPENSSL} pkeyutl -sign -inkey ${KEY} -rawin -in ${OBJECT} -out ${OUT}.sig
                RESULT_VARIABLE status)
file(SIZE ${OUT}.sig signature_size)
if(NOT status EQUAL 0 OR NOT signature_size EQUAL 64)
  message(FATAL_ERROR "signing ${OBJECT} failed")
endif()
string(ASCII 1 soh)
string(ASCII 13 cr)
file(WRITE ${OUT}.magic "HBSIG${soh}${cr}\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${OBJECT} ${OUT}.sig ${OUT}.magic OUTPUT_FILE ${OUT}.part
                RESULT_VARIABLE status)
file(REMOVE ${OUT}.sig ${OUT}.magic)
if(NOT status EQUAL 0)
  file(REMOVE ${OUT}.part)
  message(FATAL_ERROR "writing ${OUT} failed")
endif()
file(RENAME ${OUT}.part ${OUT})
