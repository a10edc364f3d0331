# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (POSIX thread model, so std::thread
# and std::mutex work). Everything is linked statically: vget.exe needs no MinGW runtime DLL.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VGET_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VGET_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VGET_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${VGET_MINGW}-windres)
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${VGET_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
