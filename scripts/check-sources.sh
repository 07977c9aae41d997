#!/usr/bin/env bash
# Checks two rules of the source tree that the compiler cannot see on the system it builds on:
#  1. Nothing under core/, engine/, dsp/, services/ or processor/ includes a file of ui/ (the
#     processor's createEditor, in processor/PluginProcessor.cpp, makes the editor and may include
#     ui/shell/PluginEditor.h).
#  2. A header that exists on some systems only (<arpa/...>, <sys/...>, <unistd.h>, <windows.h>,
#     ...) is included only inside an #if, #ifdef or #elif that names the system it belongs to,
#     so the plug-in's sources compile on every system they are written for.
# Usage: check-sources.sh [source root]. Prints every offending line and fails when there is one.
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"

product_dirs=(core engine dsp services processor ui assistant presets)
non_ui_dirs=(core engine dsp services processor)

status=0

while IFS= read -r line; do
    case "$line" in
        processor/PluginProcessor.cpp:*'"ui/shell/PluginEditor.h"'*) ;;
        *) echo "ui include outside ui/: $line"; status=1 ;;
    esac
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]ui/' --include='*.cpp' --include='*.h' \
    --include='*.mm' "${non_ui_dirs[@]}" 2>/dev/null || true)

# A condition names a system when it mentions one of these macros.
platform_macros='JUCE_WINDOWS|JUCE_MAC|JUCE_IOS|JUCE_LINUX|JUCE_BSD|JUCE_ANDROID|_WIN32|_WIN64|__APPLE__|__linux__|__unix__|__FreeBSD__'
platform_headers='arpa/|sys/|netinet/|net/|mach/|mach-o/|linux/|unistd\.h|windows\.h|winsock2?\.h|ws2tcpip\.h|dlfcn\.h|netdb\.h|pthread\.h|fcntl\.h|poll\.h|ifaddrs\.h|pwd\.h|dirent\.h|termios\.h|sched\.h|malloc\.h|execinfo\.h|CoreFoundation/|Carbon/|AppKit/|Foundation/'

# One pass over every file: a stack of the open #if blocks, each marked when its condition (or an
# #elif of it) names a system.
find "${product_dirs[@]}" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.mm' \) -print0 2>/dev/null | sort -z |
    xargs -0 awk -v macros="$platform_macros" -v headers="$platform_headers" '
        function guarded(   i) { for (i = 1; i <= depth; ++i) if (platform[i]) return 1; return 0 }
        FNR == 1 { depth = 0 }
        /^[[:space:]]*#[[:space:]]*if(n?def)?[[:space:](]/ { platform[++depth] = ($0 ~ macros); next }
        /^[[:space:]]*#[[:space:]]*elif[[:space:](]/ { if ($0 ~ macros) platform[depth] = 1; next }
        /^[[:space:]]*#[[:space:]]*endif/ { if (depth > 0) --depth; next }
        /^[[:space:]]*#[[:space:]]*include[[:space:]]*</ {
            header = $0
            sub(/^[^<]*</, "", header)
            sub(/>.*/, "", header)
            if (header ~ ("^(" headers ")") && ! guarded()) {
                printf "platform header outside a platform #if: %s:%d: %s\n", FILENAME, FNR, $0
                bad = 1
            }
        }
        END { exit bad }
    ' || status=1

if [ "$status" -eq 0 ]; then
    echo "source rules: no ui include outside ui/, no unguarded platform header"
fi
exit "$status"
