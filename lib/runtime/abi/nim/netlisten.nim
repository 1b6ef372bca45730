## Listening sockets of compiled programs: the runtime's reactor.
const netlistenLinked* = true
