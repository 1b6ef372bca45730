# A number stored into FS, OFS, ORS, RS, SUBSEP, CONVFMT, OFMT or FILENAME is
# kept as the number it is: print formats it through OFMT, it compares as a
# number, and ++ and += step it. The text that fields are split on, output is
# joined with, keys are made with and numbers are converted with is the
# number's CONVFMT text, made when it is stored. A text stays a text, and a
# number-like input text compares as a number.
BEGIN { CONVFMT = "%.2f"; OFMT = "%.3f"; v = 0.1234567 }
{
  OFS = $1; x = OFS; OFS = " "; print "field OFS", x, (x == 0.1234567), (x < 1)
  FS = $1; x = FS; FS = " "; print "field FS", x, (x == 0.1234567)
  SUBSEP = $1; x = SUBSEP; SUBSEP = "\034"; print "field SUBSEP", x, (x == 0.1234567)
  CONVFMT = $1; x = CONVFMT; CONVFMT = "%.2f"; print "field CONVFMT", x, (x == 0.1234567)
}
END {
  OFS = v; x = OFS; OFS = " "; print "OFS", x, (x == v), (x < 1), length(x)
  OFS = v; printf "OFS %%s %s|\n", OFS; OFS = " "
  OFS = v; $0 = "x y"; $1 = $1; y = $0; OFS = " "; print "OFS rebuild", y
  OFS = v; ++OFS; x = OFS; OFS = " "; print "++OFS", x
  OFS = v; OFS += 1; x = OFS; OFS = " "; print "OFS+=", x
  OFS = v; y = OFS++; x = OFS; OFS = " "; print "OFS++", y, x
  OFS = "0.1234567"; x = OFS; OFS = " "; print "text OFS", x, (x == 0.1234567)
  ORS = v; x = ORS; ORS = "\n"; print "ORS", x, (x == v)
  ORS = v; printf "ORS %%s %s|\n", ORS; ORS = "\n"
  ORS = v; ORS++; x = ORS; ORS = "\n"; print "ORS++", x
  SUBSEP = v; x = SUBSEP; SUBSEP = "\034"; print "SUBSEP", x, (x == v)
  SUBSEP = v; printf "SUBSEP %%s %s|\n", SUBSEP; SUBSEP = "\034"
  SUBSEP = v; SUBSEP += 2; x = SUBSEP; SUBSEP = "\034"; print "SUBSEP+=", x
  SUBSEP = 5; a[1, 2]; for (k in a) print "SUBSEP 5 key", k; delete a
  SUBSEP = v; a[1, 2]; for (k in a) print "SUBSEP key", k; delete a; SUBSEP = "\034"
  FS = v; x = FS; FS = " "; print "FS", x, (x == v)
  FS = v; printf "FS %%s %s|\n", FS; FS = " "
  FS = v; $0 = "a0.12b0.1234567c"; y = NF " " $1; FS = " "; print "FS split", y
  FS = v; ++FS; x = FS; FS = " "; print "++FS", x
  RS = v; x = RS; RS = "\n"; print "RS", x, (x == v)
  RS = v; RS -= 1; x = RS; RS = "\n"; print "RS-=", x
  OFMT = v; x = OFMT; OFMT = "%.3f"; print "OFMT", x, (x == v)
  OFMT = "%.1f"; OFMT = OFMT; print "OFMT self", 3.14159; OFMT = "%.3f"
  OFMT = 2; x = ++OFMT; y = OFMT; OFMT = "%.3f"; print "++OFMT", x, y
  CONVFMT = 0.1234567; x = ++CONVFMT; print "++CONVFMT", x; print "CONVFMT", CONVFMT
  CONVFMT = "%.2f"
  CONVFMT = 3; CONVFMT += 0.5; x = CONVFMT; CONVFMT = "%.2f"; print "CONVFMT+=", x
  CONVFMT = 0.1234567 ""; x = CONVFMT; CONVFMT = "%.2f"; print "text CONVFMT", x
  FILENAME = v; x = FILENAME; print "FILENAME", x, (x == v)
  OFS = u; x = OFS; OFS = " "; print "unset OFS", (x == 0), (x == ""), length(x)
}
