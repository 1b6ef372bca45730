## The GUI runtime's C functions: reached through the program's extern declarations.
const nativeGuiLinked* = true
