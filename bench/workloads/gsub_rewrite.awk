# input: text
# gsub rewriting every record.
{ gsub(/o/, "0"); gsub(/[aeiu]/, "<&>"); print }
