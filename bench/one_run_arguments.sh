# Sourced by profile.sh and timeline.sh, which run one program in the
# setting of a measured run: reads OUTPUT_DIR [NAME=VALUE...] -- COMMAND
# [ARGUMENT...] from the positional parameters, sets $output (the folder,
# made, as an absolute path) and $environment (the pairs, space-separated),
# and leaves the command as the positional parameters.
[ $# -ge 3 ] || { echo "usage: $0 OUTPUT_DIR [NAME=VALUE...] -- COMMAND [ARGUMENT...]" >&2; exit 2; }
output=$(mkdir -p "$1" && cd "$1" && pwd)
shift
environment=""
while [ "$1" != -- ]; do
  environment="$environment $1"
  shift
done
shift
