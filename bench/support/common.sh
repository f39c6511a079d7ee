# Sourced by the benchmark scripts: the programs they need, the peer tools
# they install, the generated tree they share and small awk helpers.

# shared_option ARG...: takes an option every benchmark has (--files N,
# --seed S, --data DIR, --build DIR, --runs R, --keep) from the front of the
# arguments into the variable of its name; `taken` is the number of words it
# used, 0 when the first argument is none of these.
shared_option() {
    taken=2
    case "$1" in
        --files) files=$2 ;;
        --seed) seed=$2 ;;
        --data) data=$2 ;;
        --build) build=$2 ;;
        --runs) runs=$2 ;;
        --keep) keep=1 taken=1 ;;
        *) taken=0 ;;
    esac
}

# built HINT PROGRAM...: stops with HINT unless every program is built.
built() {
    local hint=$1 tool
    shift
    for tool in "$@"; do
        [[ -x $tool ]] || { echo "missing $tool: $hint" >&2; exit 1; }
    done
}

# install_peers COMMAND:PACKAGE...: installs the packages whose command is
# missing. The peers are only needed by the benchmarks, so they are installed
# here rather than by the project's set-up.
install_peers() {
    local need=() pair sudo_cmd=()
    for pair in "$@"; do
        command -v "${pair%%:*}" >/dev/null || need+=("${pair#*:}")
    done
    [[ ${#need[@]} -gt 0 ]] || return 0
    [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get install -y "${need[@]}"
}

# generated_tree GEN TREE FILES SEED: generates the tree unless the one there
# was made with the same file count and seed (TREE.stamp says).
generated_tree() {
    local gen=$1 tree=$2 files=$3 seed=$4
    local stamp=$tree.stamp
    if [[ ! -d $tree || "$(cat "$stamp" 2>/dev/null)" != "$files $seed" ]]; then
        rm -rf "$tree" "$stamp"
        "$gen" "$tree" --files "$files" --seed "$seed"
        echo "$files $seed" > "$stamp"
    fi
}

# Figures of every round, kept as a list ("1.2 1.4 1.3"): the first round is
# what a user meets first, the worst what they may meet at any time; a best
# round is never reported.
first_of() { awk '{ print $1 }' <<<"$1"; }
worst_of() { tr ' ' '\n' <<<"$1" | awk 'NF { if (m == "" || $1 + 0 > m + 0) m = $1 } END { print m }'; }
first_worst() { printf '%s / %s' "$(first_of "$1")" "$(worst_of "$1")"; }
worst_ratio() { ratio "$(worst_of "$1")" "$(worst_of "$2")"; }
# a / b with two decimals, "-" when b is not positive.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
