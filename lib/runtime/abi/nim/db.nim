## Databases of compiled programs: the runtime's SQLite connections.
const dbLinked* = true
