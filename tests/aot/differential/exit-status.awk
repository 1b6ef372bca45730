BEGIN { x = 2 }
{ last = $1 }
END { print last; exit x + 3 }
