## Listening sockets of compiled programs: the runtime's reactor.
const netlistenLinked* = true
import "value"
import "builtins"

## Sockets, name resolution, routes and the reactor: the runtime's operations
## by the built-in's name.
proc dkNativeNetHost*(a: AwkValue): AwkValue = awkService("dk_native_net_host", [a])
proc dkNativeNetPort*(a: AwkValue): AwkValue = awkService("dk_native_net_port", [a])
proc dkNativeNetFd*(a: AwkValue): AwkValue = awkService("dk_native_net_fd", [a])
proc dkNativeNetDupFd*(a: AwkValue): AwkValue = awkService("dk_native_net_dup_fd", [a])
proc dkNativeNetIsOpen*(a: AwkValue): AwkValue = awkService("dk_native_net_is_open", [a])
proc dkNativeNetPeerHost*(a: AwkValue): AwkValue = awkService("dk_native_net_peer_host", [a])
proc dkNativeNetReadStatus*(a: AwkValue): AwkValue = awkService("dk_native_net_read_status", [a])
proc dkNativeNetResolve*(a: AwkValue): AwkValue = awkService("dk_native_net_resolve", [a])
proc dkNativeNetClose*(a: AwkValue): AwkValue = awkService("dk_native_net_close", [a])
proc dkNativeNetListen*(a, b: AwkValue): AwkValue = awkService("dk_native_net_listen", [a, b])
proc dkNativeNetUnixListen*(a: AwkValue): AwkValue = awkService("dk_native_net_unix_listen", [a])
proc dkNativeNetUnixConnect*(a: AwkValue): AwkValue = awkService("dk_native_net_unix_connect", [a])
proc dkNativeNetUnixPath*(a: AwkValue): AwkValue = awkService("dk_native_net_unix_path", [a])
proc dkNativeNetUnixUnlink*(a: AwkValue): AwkValue = awkService("dk_native_net_unix_unlink", [a])
proc dkNativeNetRouteSet*(a, b, c, d: AwkValue): AwkValue = awkService("dk_native_net_route_set", [a, b, c, d])
proc dkNativeReactorOpen*(a: AwkValue): AwkValue = awkService("dk_native_reactor_open", [a])
proc dkNativeReactorClose*(a: AwkValue): AwkValue = awkService("dk_native_reactor_close", [a])
proc dkNativeReactorBackend*(a: AwkValue): AwkValue = awkService("dk_native_reactor_backend", [a])
proc dkNativeReactorCtl*(a, b, c, d: AwkValue): AwkValue = awkService("dk_native_reactor_ctl", [a, b, c, d])
proc dkNativeReactorWait*(a, b: AwkValue): AwkValue = awkService("dk_native_reactor_wait", [a, b])
proc dkNativeNetLastError*(): AwkValue = awkService("dk_native_net_last_error", newSeq[AwkValue]())
proc dkNativeNetRouteClear*(): AwkValue = awkService("dk_native_net_route_clear", newSeq[AwkValue]())
proc dkNativeNetRead*(a, b, c: AwkValue): AwkValue = awkService("dk_native_net_read", [a, b, c])
proc dkNativeNetWrite*(a, b, c: AwkValue): AwkValue = awkService("dk_native_net_write", [a, b, c])
proc dkNativeNetConnect*(a, b, c, d: AwkValue): AwkValue = awkService("dk_native_net_connect", [a, b, c, d])
proc dkNativeNetAccept*(a, b: AwkValue): AwkValue = awkService("dk_native_net_accept", [a, b])
proc dkNativeNetPoll*(a, b: AwkValue): AwkValue = awkService("dk_native_net_poll", [a, b])
proc dkNativeNetHttpFast*(a, b, c: AwkValue): AwkValue = awkService("dk_native_net_http_fast", [a, b, c])
