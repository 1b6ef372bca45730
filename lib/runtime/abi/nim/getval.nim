## Sources of getval in compiled programs: the runtime's tables.
type GvSource* = pointer
