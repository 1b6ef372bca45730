## UDP sockets of compiled programs: the runtime's datagram module.
const netudpLinked* = true
