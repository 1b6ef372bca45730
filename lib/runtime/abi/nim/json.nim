## JSON texts of compiled programs: the runtime's own JSON module.
const jsonLinked* = true
