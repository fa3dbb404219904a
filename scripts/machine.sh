# Sourced by the scripts: RB_CAN_RUN_I686 is 1 where this machine runs 32-bit
# x86 programs (32-bit Wine's loader starts), else 0. Some machines run
# 64-bit user code only; there the x86_64 test build stands in for testing.
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  RB_CAN_RUN_I686=1
else
  RB_CAN_RUN_I686=0
fi
