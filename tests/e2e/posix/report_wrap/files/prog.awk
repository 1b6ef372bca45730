# Refills paragraphs to a width of 30 characters; blank lines separate
# paragraphs.
function flush() { if (line != "") print line; line = "" }
/^[ \t]*$/ { flush(); print ""; next }
{
    for (i = 1; i <= NF; i++) {
        if (line == "") line = $i
        else if (length(line) + 1 + length($i) <= width) line = line " " $i
        else { print line; line = $i }
    }
}
END { flush() }
