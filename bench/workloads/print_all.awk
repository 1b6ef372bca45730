# input: table
# Copying every record.
{ print }
