function h(v) { OFS = v; return "r" }
function g() { FS = ":"; SUBSEP = "#"; return "s" }
BEGIN { OFS = "a"; OFS = OFS h("Q"); print OFS
  FS = "x"; FS = FS g(); print FS
  SUBSEP = "y"; SUBSEP = SUBSEP g() g(); print SUBSEP
  for (OFS = OFS h("Z"); length(OFS) < 4; OFS = OFS "+") ; print OFS }
