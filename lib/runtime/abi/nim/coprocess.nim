## Coprocesses of compiled programs: the runtime's spawned processes.
const coprocessLinked* = true
