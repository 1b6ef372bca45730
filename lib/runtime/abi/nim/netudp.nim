## UDP sockets of compiled programs: the runtime's datagram module.
const netudpLinked* = true
import "value"
import "builtins"

proc dkNativeUdpOpen*(): AwkValue = awkService("dk_native_udp_open", newSeq[AwkValue]())
proc dkNativeUdpBind*(a, b, c: AwkValue): AwkValue = awkService("dk_native_udp_bind", [a, b, c])
