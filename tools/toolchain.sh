# The versions of the compiler and of clang-format that Zolt is built and
# checked with, read by setup.sh (which installs them), build.sh and
# format-check.sh. A new warning or a new formatting rule arrives only when
# these change.
ZOLT_CXX=g++-12
ZOLT_CLANG_FORMAT=clang-format-14
