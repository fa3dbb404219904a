# Sourced by the scripts. RB_CAN_RUN_I686 is 1 where this machine runs 32-bit
# x86 programs (32-bit Wine's loader starts), else 0: some machines run
# 64-bit user code only, and there the x86_64 test build stands in.
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  RB_CAN_RUN_I686=1
else
  RB_CAN_RUN_I686=0
fi

# rb_runnable_build WHO: sets preset, build (its folder) and RB_WINE_ARCH to
# the build this machine can run (i686 where it can, else x86_64) and says
# which.
rb_runnable_build() {
  if [ "$RB_CAN_RUN_I686" = 1 ]; then
    preset=i686 build=$top/build
    export RB_WINE_ARCH=i686
    echo "$1: the i686 build"
  else
    preset=x64 build=$top/build-x64
    export RB_WINE_ARCH=x86_64
    echo "$1: the x86_64 test build (this machine cannot run 32-bit x86 programs)"
  fi
}
