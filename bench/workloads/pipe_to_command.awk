# input: table
# Every record through a command, as `print | "cmd"` programs do.
{ print | "cat" }
