# shellcheck shell=bash
# Sourced by the scripts' checks that race a script run as root to a folder of the checkout.

# Writes into the folder $1 stand-ins for mkdir and install that, the first time either is given
# the folder $2 (that path, or one ending in /$2) while the marker folder $4 is missing, make the
# marker, put a link to $3 at that path (its parent made first where it is missing) and then do what
# they were asked: a program of the checkout owner's that plants a link just as the script makes
# the folder. Removing the marker arms them again.
link_planting_shims() {
    local shims=$1 folder=$2 target=$3 once=$4 tool
    mkdir -p "$shims"
    for tool in mkdir install; do
        cat >"$shims/$tool" <<EOF
#!/bin/bash
for argument; do
    case "\$argument" in
    $folder | */$folder)
        if /usr/bin/mkdir "$once" 2>/dev/null; then
            [ -d "\$(dirname "\$argument")" ] || /usr/bin/mkdir "\$(dirname "\$argument")"
            ln -s "$target" "\$argument"
        fi ;;
    esac
done
exec /usr/bin/$tool "\$@"
EOF
        chmod 755 "$shims/$tool"
    done
}
