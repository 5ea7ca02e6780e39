#!/usr/bin/env bash
# Builds the note body reader fuzzer with ASan and UBSan.
#   tests/fuzz/build-body-fuzzer.sh [OUTPUT_DIR]          clang + libFuzzer  -> OUTPUT_DIR/body_reader_fuzzer
#   tests/fuzz/build-body-fuzzer.sh --plain [OUTPUT_DIR]  g++, plain driver  -> OUTPUT_DIR/body_reader_driver
# See tests/fuzz/README.md for how to run them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
plain=0
if [[ "${1:-}" == "--plain" ]]; then plain=1; shift; fi
out="${1:-$root/build-fuzz}"
mkdir -p "$out"

sources=(
    "$root/src/base/CharacterClass.cpp"
    "$root/src/base/IcuSupport.cpp"
    "$root/src/base/Text.cpp"
    "$root/src/richtext/document/AttributedText.cpp"
    "$root/src/richtext/document/ComplexScriptRuns.cpp"
    "$root/src/richtext/document/RtfCodePage.cpp"
    "$root/src/richtext/document/RtfReader.cpp"
    "$root/src/richtext/document/rtfreader/RtfControlWords.cpp"
    "$root/src/richtext/document/rtfreader/RtfDestinations.cpp"
    "$root/src/richtext/document/rtfreader/RtfParser.cpp"
    "$root/src/richtext/document/rtfreader/RtfPictures.cpp"
    "$root/src/richtext/document/rtfreader/RtfScriptRuns.cpp"
    "$root/src/richtext/document/rtfreader/RtfTextAssembly.cpp"
    "$root/src/richtext/document/RtfWriter.cpp"
    "$root/src/richtext/document/FlatRtfd.cpp"
    "$root/src/richtext/document/RtfdDocument.cpp"
    "$root/src/store/body/NoteBody.cpp"
    "$root/src/richtext/CheckboxAttributes.cpp"
    "$root/tests/fuzz/body_reader_fuzzer.cpp"
)
flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -fPIC -I"$root/src" -I"$root/tests"
       $(pkg-config --cflags Qt6Core Qt6Gui icu-uc icu-i18n))
libs=($(pkg-config --libs Qt6Core Qt6Gui icu-uc icu-i18n))

if ((plain)); then
    g++ "${flags[@]}" -fsanitize=address,undefined -fno-sanitize-recover=undefined \
        "${sources[@]}" "${libs[@]}" -o "$out/body_reader_driver"
    echo "$out/body_reader_driver"
else
    clang++ "${flags[@]}" -DPELLORA_LIBFUZZER -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
        "${sources[@]}" "${libs[@]}" -o "$out/body_reader_fuzzer"
    echo "$out/body_reader_fuzzer"
fi
