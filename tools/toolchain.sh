# The versions of the compiler, clang-format and clang-tidy that Zolt is built
# and checked with, read by setup.sh (which installs them), build.sh,
# format-check.sh and tidy.sh. A new warning, formatting rule or finding
# arrives only when these change.
ZOLT_CXX=g++-12
ZOLT_CLANG_FORMAT=clang-format-14
ZOLT_CLANG_TIDY=clang-tidy-14
