#!/usr/bin/env bash
# Checks that the program's folders and libraries depend only downward:
#
#   vistorn_imaging  imaging                   no Qt
#   vistorn_platform platform                  the pool, native names, the message seam
#   vistorn_widgets  widgets                   none of the program's own folders
#   vistorn_base     text, settings, files
#   vistorn_library  thumbs, image, convert, show
#   vistorn_app      shell
#
# Fails when a file includes a header of a higher layer, or of its own layer along an
# arrow not listed in `sideways`; when the image engine includes or links Qt; when the
# widgets include the program's folders; when folders include each other in a cycle;
# when a library links one that is not below it or builds a folder of another layer.
#
# check-layers.sh SRC_DIR [LIBRARIES_FILE [IMAGING_ARCHIVE]]
#   LIBRARIES_FILE: one line per library, "name|source folder|links|sources" (lists
#                   separated by ";"), as tests/layers/CMakeLists.txt writes it.
#   IMAGING_ARCHIVE: the built vistorn_imaging, whose undefined symbols must not be Qt's.
set -uo pipefail

src=${1:?usage: check-layers.sh SRC_DIR [LIBRARIES_FILE [IMAGING_ARCHIVE]]}
libraries=${2:-}
archive=${3:-}
src=$(cd "$src" && pwd -P) || exit 1

declare -A layer=([imaging]=0 [platform]=1 [widgets]=2 [text]=3 [settings]=3 [files]=3
                  [thumbs]=4 [image]=4 [convert]=4 [show]=4 [shell]=5)
names=(vistorn_imaging vistorn_platform vistorn_widgets vistorn_base vistorn_library vistorn_app)
declare -A library_layer=([vistorn_imaging]=0 [vistorn_platform]=1 [vistorn_widgets]=2
                          [vistorn_base]=3 [vistorn_library]=4 [vistorn_app]=5)
# The arrows allowed inside a layer; any other include between its folders is sideways.
sideways=" settings>text files>text thumbs>image convert>image "
# What the widgets must not know: every folder of the program's own classes.
program=" text settings files thumbs image convert shell show "
# Above the widgets in the order, but drawing nothing: they link the platform layer only.
drawless=" platform text settings files "

failures=0
fail() {
    echo "layers: $*"
    failures=$((failures + 1))
}

for dir in "$src"/*/; do
    folder=$(basename "$dir")
    [[ -v layer[$folder] ]] || fail "src/$folder has no layer; give it one in ${BASH_SOURCE[0]##*/}"
done

# Every include of one of src's folders: layer order, the widgets' and the engine's limits.
include='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"]'
edges=()
while IFS= read -r match; do
    file=${match%%:*}
    rest=${match#*:}
    line=${rest%%:*}
    text=${rest#*:}
    rel=${file#"$src"/}
    [[ $rel == */* ]] || continue
    from=${rel%%/*}
    [[ $text =~ $include ]] || continue
    header=${BASH_REMATCH[1]}
    if [[ $from == imaging && ($header =~ ^Q[A-Za-z0-9]*$ || $header =~ ^Qt[A-Za-z]*/) ]]; then
        fail "src/$rel:$line: the image engine includes the Qt header <$header>"
        continue
    fi
    path=$header
    while [[ $path == ./* || $path == ../* ]]; do
        path=${path#*/}
    done
    [[ $path == */* ]] || continue # a header of its own folder or of the system
    to=${path%%/*}
    [[ -d $src/$to && $to != "$from" ]] || continue # another library's (exiv2/, sys/...)
    [[ -v layer[$from] && -v layer[$to] ]] || continue
    edges+=("$from $to")
    if [[ $from == widgets && $program == *" $to "* ]]; then
        fail "src/$rel:$line: the widgets include $header; they know none of the program's folders"
    elif [[ $to == widgets && $drawless == *" $from "* ]]; then
        fail "src/$rel:$line: $from includes $header; it draws nothing and knows no widget"
    elif ((layer[$to] > layer[$from])); then
        fail "src/$rel:$line: $from (${names[layer[$from]]}) includes $header of the higher layer ${names[layer[$to]]}"
    elif ((layer[$to] == layer[$from])) && [[ $sideways != *" $from>$to "* ]]; then
        fail "src/$rel:$line: $from includes $header beside it in ${names[layer[$to]]}; $from>$to is not an allowed arrow"
    fi
done < <(grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' \
    --include='*.c' --include='*.inl' '^[[:space:]]*#[[:space:]]*include' "$src")

# Cycles between folders, each named once by its shortest way round.
declare -A next=()
mapfile -t edges < <(printf '%s\n' "${edges[@]}" | grep . | sort -u)
for edge in "${edges[@]}"; do
    next[${edge% *}]+=" ${edge#* }"
done
# The shortest chain of includes from folder $1 to folder $2 ("a > b > c"); empty if none.
chain() {
    local start=$1 goal=$2 node to out
    local -a queue=("$1")
    local -A before=([$1]="")
    while ((${#queue[@]})); do
        node=${queue[0]}
        queue=("${queue[@]:1}")
        for to in ${next[$node]-}; do
            [[ -v before[$to] ]] && continue
            before[$to]=$node
            if [[ $to == "$goal" ]]; then
                out=$to
                while [[ $to != "$start" ]]; do
                    to=${before[$to]}
                    out="$to > $out"
                done
                echo "$out"
                return
            fi
            queue+=("$to")
        done
    done
}
declare -A cycles=()
for edge in "${edges[@]}"; do
    back=$(chain "${edge#* }" "${edge% *}")
    [[ -n $back ]] || continue
    members=$(tr ' ' '\n' <<<"${edge% *} $back" | grep -v '>' | sort -u | tr '\n' ' ')
    [[ -v cycles[$members] ]] && continue
    cycles[$members]=1
    fail "folders include each other in a cycle: ${edge% *} > $back"
done

if [[ -n $libraries ]]; then
    [[ -r $libraries ]] || fail "cannot read $libraries"
    while IFS='|' read -r library folder links sources; do
        [[ -v library_layer[$library] ]] || continue
        own=${library_layer[$library]}
        folder=$(cd "$folder" 2>/dev/null && pwd -P) || folder=/nonexistent
        IFS=';' read -ra items <<<"$links"
        for item in "${items[@]}"; do
            if [[ $library == vistorn_imaging && ($item == Qt*::* || $item == *libQt[0-9]*) ]]; then
                fail "vistorn_imaging links $item; the image engine knows no Qt"
            elif [[ -v library_layer[$item] ]] && ((library_layer[$item] >= own)); then
                fail "$library links $item, which is not below it"
            fi
        done
        IFS=';' read -ra files <<<"$sources"
        for file in "${files[@]}"; do
            [[ $file == /* ]] || file=$folder/$file
            [[ $file == "$src"/*/* ]] || continue # generated in the build folder
            rel=${file#"$src"/}
            from=${rel%%/*}
            if [[ -v layer[$from] ]] && ((layer[$from] != own)); then
                fail "$library builds src/$rel, which belongs to ${names[layer[$from]]}"
            fi
        done
    done <"$libraries"
fi

if [[ -n $archive ]]; then
    if [[ ! -r $archive ]]; then
        fail "cannot read $archive"
    elif command -v nm >/dev/null; then
        qt=$(nm -C --undefined-only "$archive" 2>/dev/null |
            grep -oE '^[[:space:]]+U (Q[A-Za-z0-9_]*::|qt_)[^(]*' | sort -u | head -n 3 |
            sed -E 's/^[[:space:]]+U //' | tr '\n' ' ')
        [[ -z $qt ]] || fail "vistorn_imaging uses Qt: ${qt% }"
    fi
fi

if ((failures)); then
    echo "layers: $failures problem(s); the order is imaging < platform < widgets" \
        "< text, settings, files < thumbs, image, convert < shell"
    exit 1
fi
echo "layers: every include and library link points down"
