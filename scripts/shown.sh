# Sourced by the scripts that name files and folders in their lines; it
# defines a function and does nothing else.
#
# A name as a line shows it: as it is, or quoted with its characters that
# are not printable escaped (printf %q), so that a newline or an escape
# sequence in it never reaches the terminal raw.
velmora_shown() {
  if [[ $1 == *[![:print:]]* ]]; then printf '%q' "$1"; else printf '%s' "$1"; fi
}
