## Vector built-ins of compiled programs: the runtime's Vec values.
const simdvecLinked* = true
