## TLS connections of compiled programs: the runtime's OpenSSL layer.
const tlsLinked* = true
