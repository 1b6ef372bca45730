## Temporary files of compiled programs: the runtime's mkstemp-based module.
const tempfileLinked* = true
