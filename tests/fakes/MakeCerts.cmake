# Makes a throw-away test CA and a server certificate for 127.0.0.1 / localhost signed by it. The
# certificate also names the test production hosts, which tests reach through an IP address.
# Called by the build with -DOPENSSL=<openssl program> -DOUT=<folder>. The CA key is not kept.
file(MAKE_DIRECTORY ${OUT})
set(WORK ${OUT}/work)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/server.ext
  "basicConstraints=critical,CA:FALSE\n"
  "keyUsage=critical,digitalSignature,keyEncipherment\n"
  "extendedKeyUsage=serverAuth\n"
  "subjectAltName=IP:127.0.0.1,DNS:localhost,DNS:zelkora-productie.test,DNS:zelkora.test\n"
  "subjectKeyIdentifier=hash\n"
  "authorityKeyIdentifier=keyid\n")

function(run)
  execute_process(COMMAND ${OPENSSL} ${ARGN} WORKING_DIRECTORY ${WORK}
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "openssl ${ARGN} failed: ${err}")
  endif()
endfunction()

run(req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650
    -keyout ca.key -out ca.pem -subj "/O=Tillora Tests/CN=Tillora Test CA"
    -addext "basicConstraints=critical,CA:TRUE"
    -addext "keyUsage=critical,keyCertSign,cRLSign"
    -addext "subjectKeyIdentifier=hash")
run(req -newkey rsa:2048 -nodes -sha256 -keyout server.key -out server.csr
    -subj "/O=Tillora Tests/CN=localhost")
run(x509 -req -in server.csr -CA ca.pem -CAkey ca.key -set_serial 0x1a2b3c4d5e6f
    -days 825 -sha256 -extfile server.ext -out server.pem)

file(COPY ${WORK}/ca.pem ${WORK}/server.pem ${WORK}/server.key DESTINATION ${OUT})
file(REMOVE_RECURSE ${WORK})
