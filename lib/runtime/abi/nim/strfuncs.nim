## String functions of compiled programs: the runtime's, reached through the values.
const strfuncsLinked* = true
